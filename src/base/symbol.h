// Names interned for the whole process: one Symbol per distinct name, so that variable tables
// compare names by address and hash each name once, when it is first interned.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/value.h"

namespace tarnel {

struct Symbol {
  Text text;    // the name; every token and binding of the name shares it
  size_t hash;  // hash_name(*text)
};

// FNV-1a: names are short.
size_t hash_name(std::string_view name);

// The name's symbol, made on first use. Symbols are never freed: names are few.
const Symbol* intern(std::string_view name);
// The name's symbol if one was made, else null (so nothing can be bound by that name).
const Symbol* find_symbol(std::string_view name);

}  // namespace tarnel
