// Names interned for the whole process: one Symbol per distinct name, so that variable tables
// compare names by address and hash each name once, when it is first interned.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/value.h"

namespace tarnel {

struct Symbol {
  Text text;    // the name; every token and binding of the name shares it
  size_t hash;  // hash_name(*text)
  uint32_t id;  // its number, from 1 on, in the order the names were first interned
  // Where a variable table last found the name among its entries: tried first, and trusted
  // only when that entry holds this name. Tables of any thread write it.
  mutable std::atomic<uint32_t> place{0};
};

// FNV-1a: names are short.
size_t hash_name(std::string_view name);

// The name's symbol, made on first use. Symbols are never freed: names are few.
const Symbol* intern(std::string_view name);
// The name's symbol if one was made, else null (so nothing can be bound by that name).
const Symbol* find_symbol(std::string_view name);

namespace symbols_by_id {
// Every symbol at its number, null at 0 so that 0 reads as no symbol without a test. More
// names move them to a longer array; the shorter ones are kept, so that a thread that read
// the array before the move still reads a whole one, and each symbol it was given is in it.
extern std::atomic<const Symbol* const*> all;
}  // namespace symbols_by_id

// The symbol numbered id, null for 0.
inline const Symbol* symbol_by_id(uint32_t id) {
  return symbols_by_id::all.load(std::memory_order_acquire)[id];
}

// A symbol held by its number: half the room of a pointer, where a script keeps many (one
// per name token). Reads as the symbol's pointer, null for none.
class SymbolRef {
 public:
  SymbolRef() = default;
  SymbolRef(const Symbol* s) : id_(s ? s->id : 0) {}            // NOLINT
  operator const Symbol*() const { return symbol_by_id(id_); }  // NOLINT
  const Symbol& operator*() const { return *symbol_by_id(id_); }
  const Symbol* operator->() const { return symbol_by_id(id_); }

 private:
  uint32_t id_ = 0;
};

}  // namespace tarnel
