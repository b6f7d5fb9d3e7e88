# String-module work: upper case, counting, splitting, joining, length.
line = "alpha,beta,gamma,delta,epsilon,zeta,eta,theta"
total = 0
for _ in range(2100000):
    u = line.upper()
    total += u.count("TA")
    parts = u.split(",")
    joined = "-".join(parts)
    total += len(joined) + len(parts)
print(total)
