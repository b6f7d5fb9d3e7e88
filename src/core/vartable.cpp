#include "core/vartable.h"

#include <atomic>

namespace tarnel {

namespace {

std::atomic<uint64_t> last_version{0};

// Each thread takes numbers from the shared counter a block at a time, so that a call binding
// a new name costs no locked operation.
constexpr uint64_t kVersionBlock = uint64_t(1) << 16;
thread_local constinit uint64_t next_version = 0;
thread_local constinit uint64_t block_end = 0;

}  // namespace

int VarTable::Base::search(const Symbol* name) const {
  if (!name) return -1;
  int found = -1;
  if (index.empty()) {
    for (size_t i = 0; found < 0 && i < entries.size(); ++i)
      if (entries[i].sym == name) found = static_cast<int>(i);
  } else {
    size_t mask = index.size() - 1;
    for (size_t slot = name->hash & mask;; slot = (slot + 1) & mask) {
      int32_t i = index[slot];
      if (i < 0) break;
      if (entries[static_cast<size_t>(i)].sym == name) {
        found = i;
        break;
      }
    }
  }
  if (found >= 0) name->place.store(static_cast<uint32_t>(found), std::memory_order_relaxed);
  return found;
}

void VarTable::Base::add(Entry e) {
  const size_t h = e.sym->hash;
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
    size_t slot = entries[i].sym->hash & mask;
    while (index[slot] >= 0) slot = (slot + 1) & mask;
    index[slot] = static_cast<int32_t>(i);
  }
}

VarTable::VarTable() : base_(make_ref<Base>()) {}

void VarTable::changed_names() {
  if (next_version == block_end) [[unlikely]] {
    next_version = last_version.fetch_add(kVersionBlock, std::memory_order_relaxed);
    block_end = next_version + kVersionBlock;
  }
  version_ = ++next_version;
}

namespace {

// The number a table of version `from` took when it bound `name` anew, by a hash of both:
// the same names and one more, so another table of that version binding that name takes it
// too, and a call's local bound on every call leaves the same number each time.
struct Added {
  uint64_t from = 0;
  const Symbol* name = nullptr;
  uint64_t to = 0;
};
constexpr size_t kAddedMemo = 256;
thread_local constinit Added added_memo[kAddedMemo];

Added& added_entry(uint64_t version, const Symbol* name) {
  return added_memo[(version * 0x9e3779b97f4a7c15u >> 56 ^ name->hash) & (kAddedMemo - 1)];
}

}  // namespace

void VarTable::added_name(const Symbol* name) {
  Added& a = added_entry(version_, name);
  if (a.name == name && a.from == version_) {
    version_ = a.to;
    return;
  }
  a.from = version_;
  a.name = name;
  changed_names();
  a.to = version_;
}

const Value* VarTable::outer_get(const Symbol* name) const {
  for (const VarTable* t = outer_; t; t = t->outer_)
    if (const Entry* e = t->own_.find(name)) return &e->value;
  return base_->get(name);
}

void VarTable::layered_entries(std::vector<Entry>& out, bool with_base) const {
  const VarTable* chain[kMaxOuter + 1];
  uint32_t n = 0;
  for (const VarTable* t = this; t; t = t->outer_) chain[n++] = t;
  // The farthest caller first: a name keeps the place its first binding gave it.
  if (with_base) out = base_->entries;
  const size_t from_base = out.size();
  for (uint32_t k = n; k-- > 0;) {
    for (const Entry& e : chain[k]->own_) {
      int i = with_base ? base_->find(e.sym) : -1;
      if (i < 0) {
        auto it = out.begin() + static_cast<std::ptrdiff_t>(from_base);
        while (it != out.end() && it->sym != e.sym) ++it;
        if (it != out.end()) i = static_cast<int>(it - out.begin());
      }
      if (i >= 0)
        out[static_cast<size_t>(i)].value = e.value;
      else
        out.push_back(e);
    }
  }
}

const Value* VarTable::get(std::string_view name) const {
  // A name never interned was never bound.
  const Symbol* s = find_symbol(name);
  return s ? get(s) : nullptr;
}

void VarTable::unshare() { base_ = make_ref<Base>(*base_); }

void VarTable::set(const Symbol* name, Value&& value) {
  // A call's table, the commonest, without the frame that binding into a base takes.
  if (layered_) [[likely]] {
    if (Entry* e = own_.find(name)) {
      e->value = std::move(value);
      return;
    }
    return add_to_layer(name, std::move(value));
  }
  set_in_base(name, std::move(value));
}

void VarTable::set_in_base(const Symbol* name, Value&& value) {
  int i = base_->find(name);
  if (i >= 0) {
    private_base().entries[static_cast<size_t>(i)].value = std::move(value);
    return;
  }
  private_base().add(Entry{name, std::move(value)});
  added_name(name);
}

void VarTable::add_to_layer(const Symbol* name, Value&& value) {
  // A table of this version bound the name anew before: it has the same names, so the name is
  // new here too, and takes the number that one took.
  const Added& a = added_entry(version_, name);
  if (a.name == name && a.from == version_) {
    version_ = a.to;
  } else if (!bound_past_own(name)) {
    // Shadowing a name of the base keeps its place in the order (see vars()).
    added_name(name);
  }
  own_.emplace_back(name, std::move(value));
  if (!own_.holds_at_most(kMaxLayer)) flatten();
}

VarTable VarTable::copy() const {
  // The base is shared, not made afresh: a call copies its caller's table every time.
  VarTable t(base_);
  t.layered_ = true;
  t.version_ = version_;
  if (!outer_) {
    t.own_ = own_;
    return t;
  }
  // A copy may outlive the callers whose layers this table reads: it takes their bindings.
  std::vector<Entry> entries;
  layered_entries(entries, false);
  for (Entry& e : entries) {
    t.own_.push_back(std::move(e));
    if (!t.own_.holds_at_most(kMaxLayer)) t.flatten();
  }
  return t;
}

VarTable::Params::Params(std::vector<const Symbol*> names) : names(std::move(names)) {
  if (this->names.size() == 1) only = this->names[0];
  for (const Symbol* p : this->names)
    if (p) mask |= uint64_t(1) << (p->hash & 63);
}

namespace {

// Where name stands among the parameters; their number when it is none of them. Few: a scan.
size_t param_index(std::span<const Symbol* const> names, const Symbol* name) {
  size_t k = 0;
  while (k < names.size() && names[k] != name) ++k;
  return k;
}

}  // namespace

VarTable VarTable::copy_and_set(Params& params, std::span<Value> args) const {
  VarTable t = copy();
  for (size_t k = 0; k < params.names.size(); ++k)
    t.set(params.names[k], k < args.size() ? std::move(args[k]) : Value(int64_t(0)));
  return t;
}

[[gnu::always_inline]] inline void VarTable::copy_layer_into(VarTable& t, Params& params,
                                                             std::span<Value> args) const {
  const std::span<const Symbol* const> names = params.names;
  t.version_ = version_;
  // A recursion's caller: its layer is the parameters in their order, each replaced whole.
  if (own_.holds(names.size())) {
    size_t k = 0;
    const Entry* e = own_.begin();
    while (k < names.size() && e[k].sym == names[k]) ++k;
    if (k == names.size()) {
      t.own_.append(names, args);
      return;
    }
  }
  // The caller's layer, with the argument of a parameter in the place of the name it shadows:
  // what setting it would leave, without copying the caller's value first.
  uint64_t in_layer = 0;  // by bit, the parameters met there
  for (const Entry& e : own_) {
    size_t k = names.size();
    if (params.mask >> (e.sym->hash & 63) & 1) k = param_index(names, e.sym);
    if (k == names.size()) {
      t.own_.push_back(e);
      continue;
    }
    if (k < args.size())
      t.own_.emplace_back(e.sym, std::move(args[k]));
    else
      t.own_.emplace_back(e.sym, Value(int64_t(0)));
    in_layer |= uint64_t(1) << k;
  }
  // A recursion meets all its parameters in the caller's layer.
  const uint64_t all = names.size() == 64 ? ~uint64_t(0) : (uint64_t(1) << names.size()) - 1;
  if (in_layer == all) return;
  // The rest go after, as many sets would add them; whether any name is new here depends on
  // the caller's names alone, so a caller of the version seen last needs no lookups.
  const bool known = params.from == version_;
  bool added = false;
  if (in_layer == 0 && t.own_.size() + names.size() <= kMaxLayer) {
    // None met (a call from the top level, say): all of them after the caller's layer at once.
    for (size_t k = 0; !known && !added && k < names.size(); ++k) added = base_->find(names[k]) < 0;
    t.own_.append(names, args);
  } else {
    for (size_t k = 0; k < names.size(); ++k) {
      if (in_layer >> k & 1) continue;
      if (!known && !added && base_->find(names[k]) < 0) added = true;
      t.own_.emplace_back(names[k], k < args.size() ? std::move(args[k]) : Value(int64_t(0)));
      if (!t.own_.holds_at_most(kMaxLayer)) t.flatten();
    }
  }
  if (known) {
    t.version_ = params.to;
  } else {
    if (added) t.changed_names();
    params.from = version_;
    params.to = t.version_;
  }
}

VarTable VarTable::call_copy_any(Params& params, std::span<Value> args) const {
  // One table returned by every way, so that it is made in place.
  VarTable t(base_);
  t.layered_ = true;
  // A short layer costs less to copy than to read through.
  if (!outer_ && own_.holds_at_most(kCopiedLayer)) {
    copy_layer_into(t, params, args);
    return t;
  }
  const std::span<const Symbol* const> names = params.names;
  // The nearest caller with a binding that no parameter shadows: a layer the parameters shadow
  // whole shows the call nothing.
  const VarTable* outer = this;
  const VarTable* skipped[kMaxOuter + 1];
  uint32_t skips = 0;
  // The layers passed over hold the first parameters in their order (a recursion's caller):
  // binding the parameters in order leaves every name where sets would.
  bool in_order = true;
  for (; outer; outer = outer->outer_) {
    const Entry* e = outer->own_.begin();
    const Entry* const end = outer->own_.end();
    if (skips == 0) {
      // The parameters in order first, the commonest: one comparison each, no hash, no scan.
      size_t i = 0;
      while (e != end && i < names.size() && e->sym == names[i]) {
        ++e;
        ++i;
      }
    }
    bool shadowed = true;
    for (; e != end; ++e) {
      if (!(params.mask >> (e->sym->hash & 63) & 1) || param_index(names, e->sym) == names.size()) {
        shadowed = false;
        break;
      }
      in_order = false;
    }
    if (!shadowed) break;
    skipped[skips++] = outer;
  }
  const uint32_t outer_count = outer ? outer->outer_count_ + 1 : 0;
  if (outer_count > kMaxOuter) [[unlikely]] {
    t = copy_and_set(params, args);
    return t;
  }
  t.outer_ = outer;
  t.outer_count_ = outer_count;
  // Whether any name is new here depends on the caller's names alone, so a caller of the
  // version seen last needs no lookups.
  if (params.from == version_) {
    t.version_ = params.to;
  } else {
    bool added = false;
    for (size_t k = 0; !added && k < names.size(); ++k) added = !get(names[k]);
    t.version_ = version_;
    if (added) t.changed_names();
    params.from = version_;
    params.to = t.version_;
  }
  if ((skips == 0 || in_order) && names.size() <= kMaxLayer) {
    t.own_.append(names, args);
    return t;
  }
  t.bind_params(params, args, std::span(skipped, skips));
  return t;
}

void VarTable::bind_params(const Params& params, std::span<Value> args,
                           std::span<const VarTable* const> skipped) {
  const std::span<const Symbol* const> names = params.names;
  auto bind = [&](size_t k) {
    own_.emplace_back(names[k], k < args.size() ? std::move(args[k]) : Value(int64_t(0)));
    if (!own_.holds_at_most(kMaxLayer)) flatten();
  };
  // The names of the layers passed over keep the places they have there, as sets would leave
  // them; the other parameters follow in their order.
  uint64_t bound = 0;  // by bit, the parameters bound so far
  for (size_t s = skipped.size(); s-- > 0;) {
    for (const Entry& e : skipped[s]->own_) {
      const size_t k = param_index(names, e.sym);
      if (bound >> k & 1) continue;
      bound |= uint64_t(1) << k;
      bind(k);
    }
  }
  for (size_t k = 0; k < names.size(); ++k)
    if (!(bound >> k & 1)) bind(k);
}

void VarTable::flatten() {
  if (own_.empty()) return;
  auto merged = make_ref<Base>();
  if (outer_) {
    // The callers' layers go into the base too, and are read no longer.
    layered_entries(merged->entries, true);
    merged->rebuild_index();
    own_.clear();
    outer_ = nullptr;
    outer_count_ = 0;
    base_ = std::move(merged);
    return;
  }
  merged->entries.reserve(base_->entries.size() + own_.size());
  for (const Entry& e : base_->entries) merged->entries.push_back(e);
  merged->rebuild_index();
  for (Entry& e : own_) {
    int i = merged->find(e.sym);
    if (i >= 0)
      merged->entries[static_cast<size_t>(i)].value = std::move(e.value);
    else
      merged->add(std::move(e));
  }
  own_.clear();
  base_ = std::move(merged);
}

const std::vector<VarTable::Entry>& VarTable::vars() const {
  if (outer_) {
    std::vector<Entry>& merged = merged_.get();
    layered_entries(merged, true);
    return merged;
  }
  if (own_.empty()) return base_->entries;
  std::vector<Entry>& merged = merged_.get();
  merged = base_->entries;
  for (const Entry& e : own_) {
    int i = base_->find(e.sym);
    if (i >= 0)
      merged[static_cast<size_t>(i)].value = e.value;
    else
      merged.push_back(e);
  }
  return merged;
}

}  // namespace tarnel
