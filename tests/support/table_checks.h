// Checks that table tests share: keys compared exactly, and where a lookup's answer stands.
#pragma once

#include <cmath>

#include "core/table.h"

namespace tarnel::test {

// Keys compared by kind and exact value: 2.0 kept as 2, or 3.0 read back as 3, would show.
inline bool same_key(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.is_method()) return *a.as_method()->name == *b.as_method()->name;
  if (a.is_dec())
    return std::isnan(a.as_dec())
               ? std::isnan(b.as_dec())
               : a.as_dec() == b.as_dec() && std::signbit(a.as_dec()) == std::signbit(b.as_dec());
  return values_equal(a, b);
}

// The position of the value a lookup answered: -1 for none, -2 for a pointer into no entry.
inline long position(const Table& t, const Value* v) {
  if (!v) return -1;
  for (size_t i = 0; i < t.table.size(); ++i)
    if (&t.table.value_at(i) == v) return long(i);
  return -2;
}

}  // namespace tarnel::test
