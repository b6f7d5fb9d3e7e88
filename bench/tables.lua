-- Tables filled by append and by key, then read by index.
n = 2100000
t = {}
i = 0
for _ = 1, n do
  t[#t + 1] = i
  i = i + 1
end
u = {}
i = 0
for _ = 1, n do
  u[i] = i * 3 + 1
  i = i + 1
end
s = 0
i = 0
for _ = 1, n do
  s = s + t[i + 1] + u[i]
  i = i + 1
end
print(s)
