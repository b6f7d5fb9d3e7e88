-- Big integers: a factorial by repeated multiplication, and its digits. Lua has no big
-- integers, so the number is an array of limbs of 13 decimal digits, least significant
-- first; a limb times a factor below 900000 still fits a 64-bit integer.
local base = 10000000000000
local f = {1}
local i = 1
for _ = 1, 48000 do
  local carry = 0
  for k = 1, #f do
    local p = f[k] * i + carry
    f[k] = p % base
    carry = p // base
  end
  while carry > 0 do
    f[#f + 1] = carry % base
    carry = carry // base
  end
  i = i + 1
end
print((#f - 1) * 13 + #tostring(f[#f]))
