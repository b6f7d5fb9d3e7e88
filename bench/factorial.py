# Big integers: a factorial by repeated multiplication, and its digits.
import sys

sys.set_int_max_str_digits(0)
f = 1
i = 1
for _ in range(48000):
    f = f * i
    i += 1
print(len(str(f)))
