# Text building: appending, and text that re-enters expressions.
s = ""
i = 0
for _ in range(20000):
    s += "ab"
    i += 1
line = ""
for _ in range(2000):
    line = line + str(i) + ","
print(len(s))
print(len(line))
