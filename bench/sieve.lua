-- Sieve of Eratosthenes over a table: nested loops and ifs.
n = 3300000
flags = {}
for k = 0, n - 1 do flags[k] = 1 end
flags[0] = 0
flags[1] = 0
i = 2
while i * i < n do
  if flags[i] ~= 0 then
    local j = i * i
    while j < n do
      flags[j] = 0
      j = j + i
    end
  end
  i = i + 1
end
count = 0
i = 0
for _ = 1, n do
  if flags[i] ~= 0 then count = count + 1 end
  i = i + 1
end
print(count)
