# Sieve of Eratosthenes over a table: nested loops and ifs.
n = 3300000
flags = []
for _ in range(n):
    flags.append(1)
flags[0] = 0
flags[1] = 0
i = 2
while i * i < n:
    if flags[i]:
        j = i * i
        while j < n:
            flags[j] = 0
            j += i
    i += 1
count = 0
i = 0
for _ in range(n):
    if flags[i]:
        count += 1
    i += 1
print(count)
