-- Small functions of three and four arguments calling each other.
function clamp(x, lo, hi)
  if x < lo then return lo end
  if x > hi then return hi end
  return x
end
function blend(a, b, c)
  return a * 3 + b * 2 - c
end
function wrap(x, lo, hi)
  if x > hi then x = x - hi + lo end
  return clamp(x, lo, hi)
end
function step(a, b, c, d)
  local m = blend(a, b, c)
  return wrap(m - d, 0, 1000)
end
x = 0
total = 0
i = 0
for _ = 1, 2100000 do
  x = step(i, x, 7, 500)
  total = total + x
  i = i + 1
end
print(total)
