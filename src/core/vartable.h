// One scope: names bound to plain values in first-binding order. Calls copy it, so the copy
// is two flat vectors.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/value.h"

namespace tarnel {

class VarTable {
 public:
  struct Entry {
    Text name;
    Value value;
    size_t hash;
  };

  // Null when the name is not bound here; no other table is consulted.
  const Value* get(std::string_view name) const;
  void set(const Text& name, Value value);
  void set(std::string_view name, Value value) { set(make_text(name), std::move(value)); }
  void remove(std::string_view name);
  VarTable copy() const { return *this; }

  // The bindings in first-binding order (program.globals and program.locals walk them).
  const std::vector<Entry>& vars() const { return entries_; }

 private:
  int find(std::string_view name, size_t hash) const;
  void rebuild_index();

  std::vector<Entry> entries_;
  std::vector<int32_t> index_;  // open addressing over entries_, -1 for a free slot
};

}  // namespace tarnel
