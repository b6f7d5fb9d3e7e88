-- Decimal arithmetic: iteration counts over a small Mandelbrot grid.
w = 60
h = 40
maxit = 7000
total = 0
y = 0
for _ = 1, h do
  local ci = y * 2.0 / h - 1.0
  local x = 0
  for _ = 1, w do
    local cr = x * 3.0 / w - 2.0
    local zr = 0.0
    local zi = 0.0
    local k = 0
    for _ = 1, maxit do
      local zr2 = zr * zr
      local zi2 = zi * zi
      if zr2 + zi2 > 4.0 then break end
      zi = 2.0 * zr * zi + ci
      zr = zr2 - zi2 + cr
      k = k + 1
    end
    total = total + k
    x = x + 1
  end
  y = y + 1
end
print(total)
