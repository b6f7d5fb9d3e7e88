# Text appends: lines built piece by piece.
word = "xyz"
total = 0
for _ in range(180000):
    line = ""
    for _ in range(50):
        line += "ab"
        line += word
    total += len(line)
print(total)
