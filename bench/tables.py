# Table fill and lookup.
t = []
i = 0
for _ in range(10000):
    t.append(i * 2)
    i += 1
s = 0
i = 0
for _ in range(10000):
    s += t[i]
    i += 1
names = {}
j = 0
for _ in range(200):
    names["k" + str(j)] = j
    j += 1
print(s)
print(len(names))
