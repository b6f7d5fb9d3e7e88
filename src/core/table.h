// The language's one compound value: ordered entries, plain ones keyed by numbers or texts,
// named members keyed by a Method.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/value.h"

namespace tarnel {

struct Method {
  explicit Method(Text name) : name(std::move(name)) {}
  Text name;
};

struct Table {
  Table() = default;
  Table(const Table&) = default;
  Table& operator=(const Table&) = default;
  // Frees nested tables from a work list: a table nested a million deep must not recurse.
  ~Table();

  struct Entry {
    Value key;  // number or text; a Method for a named member
    Value value;
  };

  // Replaces the value of the first entry whose key equals key, else appends.
  void set(const Value& key, Value value);
  // Appends under the number of entries held before (member entries counted).
  void add(Value value);
  void setMethod(const Text& name, Value value);
  void setMethod(std::string_view name, Value value) { setMethod(make_text(name), std::move(value)); }
  // First plain entry whose key equals key; null when none.
  const Value* get(const Value& key) const;
  const Value* getMethod(std::string_view name) const;
  // Takes out the first entry whose key equals key and gives its value.
  std::optional<Value> remove(const Value& key);
  void set_repr(std::string text) { r = std::move(text); }

  std::vector<Entry> table;
  std::optional<std::string> r;  // fixed display text
};

inline TableRef make_table() { return std::make_shared<Table>(); }

}  // namespace tarnel
