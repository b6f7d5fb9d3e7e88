#include "core/table.h"

namespace tarnel {

Table::~Table() {
  // Nested tables are taken out and freed here one by one, each one dying last handing on
  // its own nested tables first; a table still held elsewhere keeps its entries.
  std::vector<TableRef> nested;
  auto take_nested = [&nested](Table& t) {
    for (Entry& e : t.table) {
      if (e.value.is_table()) {
        nested.push_back(e.value.as_table());
        e.value = Value();
      }
    }
  };
  take_nested(*this);
  while (!nested.empty()) {
    TableRef t = std::move(nested.back());
    nested.pop_back();
    if (t.use_count() == 1) take_nested(*t);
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
