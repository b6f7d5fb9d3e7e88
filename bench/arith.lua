-- A counted loop of arithmetic.
s = 0
i = 0
for _ = 1, 1000000 do
  i = i + 1
  s = s + i * 3 - (i - 1) * 2
end
print(s)
