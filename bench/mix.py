# A mix: calls, loops, ifs, decimals and a module function.
import math


def isprime(n):
    if n < 2:
        return 0
    d = 2
    while True:
        if d * d > n:
            return 1
        if n / d == math.floor(n / d):
            return 0
        d += 1


count = 0
n = 0
for _ in range(20000):
    count += isprime(n)
    n += 1
print(count)
