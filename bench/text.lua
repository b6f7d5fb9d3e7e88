-- Text appends: lines built piece by piece.
word = "xyz"
total = 0
for _ = 1, 180000 do
  local line = ""
  for _ = 1, 50 do
    line = line .. "ab"
    line = line .. word
  end
  total = total + #line
end
print(total)
