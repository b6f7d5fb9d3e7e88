-- Text building: appending, and text that re-enters expressions.
s = ""
i = 0
for _ = 1, 20000 do
  s = s .. "ab"
  i = i + 1
end
line = ""
for _ = 1, 2000 do
  line = line .. tostring(i) .. ","
end
print(utf8.len(s))
print(utf8.len(line))
