# Decimal arithmetic: iteration counts over a small Mandelbrot grid.
w = 60
h = 40
maxit = 7000
total = 0
y = 0
for _ in range(h):
    ci = y * 2.0 / h - 1.0
    x = 0
    for _ in range(w):
        cr = x * 3.0 / w - 2.0
        zr = 0.0
        zi = 0.0
        k = 0
        for _ in range(maxit):
            zr2 = zr * zr
            zi2 = zi * zi
            if zr2 + zi2 > 4.0:
                break
            zi = 2.0 * zr * zi + ci
            zr = zr2 - zi2 + cr
            k += 1
        total += k
        x += 1
    y += 1
print(total)
