# Tables filled by append and by key, then read by index.
n = 2100000
t = []
i = 0
for _ in range(n):
    t.append(i)
    i += 1
u = {}
i = 0
for _ in range(n):
    u[i] = i * 3 + 1
    i += 1
s = 0
i = 0
for _ in range(n):
    s += t[i] + u[i]
    i += 1
print(s)
