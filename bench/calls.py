# Small functions of three and four arguments calling each other.
def clamp(x, lo, hi):
    if x < lo:
        return lo
    if x > hi:
        return hi
    return x


def blend(a, b, c):
    return a * 3 + b * 2 - c


def wrap(x, lo, hi):
    if x > hi:
        x = x - hi + lo
    return clamp(x, lo, hi)


def step(a, b, c, d):
    m = blend(a, b, c)
    return wrap(m - d, 0, 1000)


x = 0
total = 0
i = 0
for _ in range(2100000):
    x = step(i, x, 7, 500)
    total += x
    i += 1
print(total)
