-- String-module work: upper case, counting, splitting, joining, length.
local function count(s, v)
  local n, from = 0, 1
  while true do
    local a, b = string.find(s, v, from, true)
    if not a then return n end
    n = n + 1
    from = b + 1
  end
end
local function split(s, sep)
  local parts, from = {}, 1
  while true do
    local a, b = string.find(s, sep, from, true)
    if not a then
      parts[#parts + 1] = string.sub(s, from)
      return parts
    end
    parts[#parts + 1] = string.sub(s, from, a - 1)
    from = b + 1
  end
end
line = "alpha,beta,gamma,delta,epsilon,zeta,eta,theta"
total = 0
for _ = 1, 2100000 do
  local u = string.upper(line)
  total = total + count(u, "TA")
  local parts = split(u, ",")
  local joined = table.concat(parts, "-")
  total = total + #joined + #parts
end
print(total)
