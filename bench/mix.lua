-- A mix: calls, loops, ifs, decimals and a module function.
function isprime(n)
  if n < 2 then return 0 end
  local d = 2
  while true do
    if d * d > n then return 1 end
    if n / d == math.floor(n / d) then return 0 end
    d = d + 1
  end
end
count = 0
n = 0
for _ = 1, 20000 do
  count = count + isprime(n)
  n = n + 1
end
print(count)
