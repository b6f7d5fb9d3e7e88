-- Table fill and lookup.
t = {}
i = 0
for _ = 1, 10000 do
  t[i] = i * 2
  i = i + 1
end
s = 0
i = 0
for _ = 1, 10000 do
  s = s + t[i]
  i = i + 1
end
names = {}
n = 0
j = 0
for _ = 1, 200 do
  if names["k" .. tostring(j)] == nil then n = n + 1 end
  names["k" .. tostring(j)] = j
  j = j + 1
end
print(s)
print(n)
