#include "core/table.h"

namespace tarnel {

namespace {

void take_tables(std::vector<Table::Entry>& entries, std::vector<TableRef>& out) {
  for (auto& e : entries) {
    if (e.value.is_table()) {
      out.push_back(e.value.as_table());
      e.value = Value();
    }
  }
}

}  // namespace

// Nested tables are released from a work list: a table nested a million deep must not recurse.
// A table is emptied here only when the list holds its last reference.
Table::~Table() {
  std::vector<TableRef> pending;
  take_tables(table, pending);
  while (!pending.empty()) {
    TableRef t = std::move(pending.back());
    pending.pop_back();
    if (t.use_count() == 1) take_tables(t->table, pending);
  }
}

void Table::set(const Value& key, Value value) {
  for (auto& e : table) {
    if (!e.key.is_method() && values_equal(e.key, key)) {
      e.value = std::move(value);
      return;
    }
  }
  table.push_back(Entry{key, std::move(value)});
}

void Table::add(Value value) {
  table.push_back(Entry{Value(static_cast<int64_t>(table.size())), std::move(value)});
}

void Table::setMethod(const Text& name, Value value) {
  for (auto& e : table) {
    if (e.key.is_method() && *e.key.as_method()->name == *name) {
      e.value = std::move(value);
      return;
    }
  }
  table.push_back(Entry{Value(std::make_shared<Method>(name)), std::move(value)});
}

const Value* Table::get(const Value& key) const {
  for (const auto& e : table)
    if (!e.key.is_method() && values_equal(e.key, key)) return &e.value;
  return nullptr;
}

const Value* Table::getMethod(std::string_view name) const {
  for (const auto& e : table)
    if (e.key.is_method() && *e.key.as_method()->name == name) return &e.value;
  return nullptr;
}

std::optional<Value> Table::remove(const Value& key) {
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (!it->key.is_method() && values_equal(it->key, key)) {
      Value v = std::move(it->value);
      table.erase(it);
      return v;
    }
  }
  return std::nullopt;
}

}  // namespace tarnel
