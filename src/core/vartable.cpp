#include "core/vartable.h"

#include <functional>

namespace tarnel {

namespace {
size_t hash_name(std::string_view s) { return std::hash<std::string_view>()(s); }
}  // namespace

int VarTable::find(std::string_view name, size_t hash) const {
  if (index_.empty()) {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].hash == hash && *entries_[i].name == name) return static_cast<int>(i);
    return -1;
  }
  size_t mask = index_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    int32_t i = index_[slot];
    if (i < 0) return -1;
    const Entry& e = entries_[static_cast<size_t>(i)];
    if (e.hash == hash && *e.name == name) return i;
  }
}

const Value* VarTable::get(std::string_view name) const {
  int i = find(name, hash_name(name));
  return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].value;
}

void VarTable::set(const Text& name, Value value) {
  size_t h = hash_name(*name);
  int i = find(*name, h);
  if (i >= 0) {
    entries_[static_cast<size_t>(i)].value = std::move(value);
    return;
  }
  entries_.push_back(Entry{name, std::move(value), h});
  if (entries_.size() > 8 && entries_.size() * 2 > index_.size()) {
    rebuild_index();
  } else if (!index_.empty()) {
    size_t mask = index_.size() - 1;
    size_t slot = h & mask;
    while (index_[slot] >= 0) slot = (slot + 1) & mask;
    index_[slot] = static_cast<int32_t>(entries_.size() - 1);
  }
}

void VarTable::remove(std::string_view name) {
  int i = find(name, hash_name(name));
  if (i < 0) return;
  entries_.erase(entries_.begin() + i);
  rebuild_index();
}

void VarTable::rebuild_index() {
  if (entries_.size() <= 8) {
    index_.clear();
    return;
  }
  size_t cap = 16;
  while (cap < entries_.size() * 4) cap *= 2;
  index_.assign(cap, -1);
  size_t mask = cap - 1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    size_t slot = entries_[i].hash & mask;
    while (index_[slot] >= 0) slot = (slot + 1) & mask;
    index_[slot] = static_cast<int32_t>(i);
  }
}

}  // namespace tarnel
