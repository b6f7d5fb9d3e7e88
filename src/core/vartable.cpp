#include "core/vartable.h"

#include <functional>

namespace tarnel {

namespace {

// FNV-1a, inline: names are short, and every lookup of a name hashes it.
size_t hash_name(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return static_cast<size_t>(h ^ (h >> 32));
}

// A layer longer than this is folded into a base, so lookups stay short.
constexpr size_t kMaxLayer = 16;

// Emptied layers of finished calls, so the next call's layer needs no allocation.
thread_local std::vector<std::vector<VarTable::Entry>> layer_pool;

}  // namespace

int VarTable::Base::find(std::string_view name, size_t hash) const {
  if (index.empty()) {
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].hash == hash && *entries[i].name == name) return static_cast<int>(i);
    return -1;
  }
  size_t mask = index.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    int32_t i = index[slot];
    if (i < 0) return -1;
    const Entry& e = entries[static_cast<size_t>(i)];
    if (e.hash == hash && *e.name == name) return i;
  }
}

void VarTable::Base::add(Entry e) {
  const size_t h = e.hash;
  entries.push_back(std::move(e));
  if (entries.size() > 8 && entries.size() * 2 > index.size()) {
    rebuild_index();
  } else if (!index.empty()) {
    size_t mask = index.size() - 1;
    size_t slot = h & mask;
    while (index[slot] >= 0) slot = (slot + 1) & mask;
    index[slot] = static_cast<int32_t>(entries.size() - 1);
  }
}

void VarTable::Base::rebuild_index() {
  if (entries.size() <= 8) {
    index.clear();
    return;
  }
  size_t cap = 16;
  while (cap < entries.size() * 4) cap *= 2;
  index.assign(cap, -1);
  size_t mask = cap - 1;
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t slot = entries[i].hash & mask;
    while (index[slot] >= 0) slot = (slot + 1) & mask;
    index[slot] = static_cast<int32_t>(i);
  }
}

VarTable::VarTable() : base_(std::make_shared<Base>()) {}

VarTable::~VarTable() {
  if (!layered_ || own_.capacity() == 0 || own_.capacity() > 2 * kMaxLayer ||
      layer_pool.size() >= 256)
    return;
  own_.clear();
  layer_pool.push_back(std::move(own_));
}

int VarTable::find_own(std::string_view name, size_t hash) const {
  for (size_t i = 0; i < own_.size(); ++i)
    if (own_[i].hash == hash && *own_[i].name == name) return static_cast<int>(i);
  return -1;
}

int VarTable::find_own_by_address(std::string_view name) const {
  for (size_t i = 0; i < own_.size(); ++i) {
    const std::string& n = *own_[i].name;
    if (n.data() == name.data() && n.size() == name.size()) return static_cast<int>(i);
  }
  return -1;
}

const Value* VarTable::get(std::string_view name) const {
  // The lexer shares one text per name, so a call's own bindings are mostly found by address,
  // without hashing.
  if (int i = find_own_by_address(name); i >= 0) return &own_[static_cast<size_t>(i)].value;
  const size_t h = hash_name(name);
  if (!own_.empty()) {
    int i = find_own(name, h);
    if (i >= 0) return &own_[static_cast<size_t>(i)].value;
  }
  int i = base_->find(name, h);
  return i < 0 ? nullptr : &base_->entries[static_cast<size_t>(i)].value;
}

VarTable::Base& VarTable::private_base() {
  if (base_.use_count() > 1) base_ = std::make_shared<Base>(*base_);
  return *base_;
}

void VarTable::set(const Text& name, Value value) {
  if (layered_) {
    if (int i = find_own_by_address(*name); i >= 0) {
      own_[static_cast<size_t>(i)].value = std::move(value);
      return;
    }
  }
  const size_t h = hash_name(*name);
  if (layered_) {
    // Shadowing a name of the base keeps its place in the order (see vars()).
    int i = find_own(*name, h);
    if (i >= 0) {
      own_[static_cast<size_t>(i)].value = std::move(value);
      return;
    }
    own_.push_back(Entry{name, std::move(value), h});
    if (own_.size() > kMaxLayer) flatten();
    return;
  }
  int i = base_->find(*name, h);
  if (i >= 0) {
    private_base().entries[static_cast<size_t>(i)].value = std::move(value);
    return;
  }
  private_base().add(Entry{name, std::move(value), h});
}

VarTable VarTable::copy() const {
  // The base is shared, not made afresh: a call copies its caller's table every time.
  VarTable t(base_);
  if (!layer_pool.empty()) {
    t.own_ = std::move(layer_pool.back());
    layer_pool.pop_back();
  }
  t.own_.reserve(own_.size() + 2);
  t.own_.assign(own_.begin(), own_.end());
  t.layered_ = true;
  return t;
}

void VarTable::flatten() {
  if (own_.empty()) return;
  auto merged = std::make_shared<Base>();
  merged->entries.reserve(base_->entries.size() + own_.size());
  for (const Entry& e : base_->entries) merged->entries.push_back(e);
  merged->rebuild_index();
  for (Entry& e : own_) {
    int i = merged->find(*e.name, e.hash);
    if (i >= 0)
      merged->entries[static_cast<size_t>(i)].value = std::move(e.value);
    else
      merged->add(std::move(e));
  }
  own_.clear();
  base_ = std::move(merged);
}

const std::vector<VarTable::Entry>& VarTable::vars() const {
  if (own_.empty()) return base_->entries;
  merged_ = base_->entries;
  for (const Entry& e : own_) {
    int i = base_->find(*e.name, e.hash);
    if (i >= 0)
      merged_[static_cast<size_t>(i)].value = e.value;
    else
      merged_.push_back(e);
  }
  return merged_;
}

}  // namespace tarnel
