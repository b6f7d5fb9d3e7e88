# A counted loop of integer arithmetic.
s = 0
i = 0
for _ in range(8000000):
    i += 1
    s = s + i * 3 - (i - 1) * 2
print(s)
