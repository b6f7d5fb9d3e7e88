#include "base/symbol.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/failures.h"

namespace tarnel {

namespace symbols_by_id {
namespace {
const Symbol* first[1024] = {};
}  // namespace
std::atomic<const Symbol* const*> all{first};
}  // namespace symbols_by_id

namespace {

// Open addressing over symbols; a null slot is free.
struct SymbolTable {
  std::mutex lock;  // the interpreter runs on one thread, but tests and hosts may intern on others
  std::vector<const Symbol*> slots = std::vector<const Symbol*>(1024, nullptr);
  size_t count = 0;
  uint32_t next_id = 1;
  const Symbol** by_id = symbols_by_id::first;  // what symbols_by_id::all points to
  size_t by_id_size = 1024;
  // Every longer array made, the shorter ones kept: a reader may still hold one (they add up
  // to twice the longest).
  std::vector<std::unique_ptr<const Symbol*[]>> longer_arrays;

  // The number of a new symbol, stored where symbol_by_id finds it.
  uint32_t number(const Symbol* s) {
    const uint32_t id = next_id;
    if (id == UINT32_MAX) throw HostFailure("too many names");
    if (id == by_id_size) {
      auto longer = std::make_unique<const Symbol*[]>(by_id_size * 2);
      std::copy(by_id, by_id + by_id_size, longer.get());
      by_id = longer.get();
      by_id_size *= 2;
      longer_arrays.push_back(std::move(longer));
    }
    by_id[id] = s;
    symbols_by_id::all.store(by_id, std::memory_order_release);
    ++next_id;
    return id;
  }

  const Symbol** slot_of(std::string_view name, size_t hash) {
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Symbol*& s = slots[i];
      if (!s || (s->hash == hash && *s->text == name)) return &s;
    }
  }

  void grow() {
    std::vector<const Symbol*> old(slots.size() * 2, nullptr);
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (const Symbol* s : old) {
      if (!s) continue;
      size_t i = s->hash & mask;
      while (slots[i]) i = (i + 1) & mask;
      slots[i] = s;
    }
  }
};

SymbolTable& symbols() {
  // Never destroyed: symbols outlive every table that holds them, to the very end.
  static SymbolTable* table = new SymbolTable;
  return *table;
}

}  // namespace

size_t hash_name(std::string_view name) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return static_cast<size_t>(h ^ (h >> 32));
}

const Symbol* intern(std::string_view name) {
  SymbolTable& t = symbols();
  const size_t hash = hash_name(name);
  std::lock_guard<std::mutex> held(t.lock);
  const Symbol** s = t.slot_of(name, hash);
  if (*s) return *s;
  auto* made = new Symbol{make_text(name), hash, 0};
  made->id = t.number(made);
  *s = made;
  if (++t.count * 2 > t.slots.size()) t.grow();
  return made;
}

const Symbol* find_symbol(std::string_view name) {
  SymbolTable& t = symbols();
  const size_t hash = hash_name(name);
  std::lock_guard<std::mutex> held(t.lock);
  return *t.slot_of(name, hash);
}

}  // namespace tarnel
