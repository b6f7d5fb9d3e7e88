-- A counted loop of integer arithmetic.
s = 0
i = 0
for _ = 1, 8000000 do
  i = i + 1
  s = s + i * 3 - (i - 1) * 2
end
print(s)
