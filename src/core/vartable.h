// One scope: names bound to plain values in first-binding order.
//
// Every call copies its caller's table, so a copy shares what was bound before it (the base)
// and keeps only what is bound in it afterwards (its parameters and locals) in a small layer
// of its own. The base is never changed while a copy shares it: a table that binds into a
// shared base first takes a private copy of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace tarnel {

class VarTable {
 public:
  struct Entry {
    Text name;
    Value value;
    size_t hash;
  };

  VarTable();
  VarTable(const VarTable&) = default;
  VarTable(VarTable&&) noexcept = default;
  VarTable& operator=(const VarTable&) = default;
  VarTable& operator=(VarTable&&) noexcept = default;
  ~VarTable();

  // Null when the name is not bound here; no other table is consulted.
  const Value* get(std::string_view name) const;
  void set(const Text& name, Value value);
  void set(std::string_view name, Value value) { set(make_text(name), std::move(value)); }
  // A shallow copy: the same names in the same order, bound to the same values.
  VarTable copy() const;

  // The bindings in first-binding order (program.globals and program.locals walk them).
  const std::vector<Entry>& vars() const;

 private:
  struct Base {
    std::vector<Entry> entries;
    std::vector<int32_t> index;  // open addressing over entries, -1 for a free slot
    int find(std::string_view name, size_t hash) const;
    void add(Entry e);
    void rebuild_index();
  };

  explicit VarTable(std::shared_ptr<Base> base) : base_(std::move(base)) {}
  int find_own(std::string_view name, size_t hash) const;
  // A binding of the layer whose name is this very text (not merely an equal one).
  int find_own_by_address(std::string_view name) const;
  Base& private_base();
  // Folds the layer into a base of this table's own.
  void flatten();

  std::shared_ptr<Base> base_;
  std::vector<Entry> own_;             // bound since this table was copied from another
  bool layered_ = false;               // made by copy(): new bindings go to own_
  mutable std::vector<Entry> merged_;  // vars() of a layered table
};

}  // namespace tarnel
