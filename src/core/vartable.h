// One scope: names bound to plain values in first-binding order.
//
// Names are symbols (base/symbol.h), compared by address. Every call copies its caller's table,
// so a copy shares what was bound before it (the base) and keeps only what is bound in it
// afterwards (its parameters and locals) in a small layer of its own. The base is never changed
// while a copy shares it: a table that binds into a shared base first takes a private copy of
// it. A call's table reads its callers' layers where they stand instead of copying them: a
// caller waits, its layer unchanged, until the call's table is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "base/ref.h"
#include "base/symbol.h"
#include "base/value.h"

namespace tarnel {

class VarTable {
 public:
  struct Entry {
    const Symbol* sym;
    Value value;
    const Text& name() const { return sym->text; }
  };

  VarTable();
  VarTable(const VarTable&) = default;
  VarTable(VarTable&&) noexcept = default;
  VarTable& operator=(const VarTable&) = default;
  VarTable& operator=(VarTable&&) noexcept = default;
  ~VarTable() = default;

  // Null when the name is not bound here; no other table is consulted. The pointer may not
  // outlast the next set on this table.
  const Value* get(const Symbol* name) const {
    // A call's own layer is short: a scan by address beats hashing.
    if (const Entry* e = own_.find(name)) return &e->value;
    if (outer_) [[unlikely]]
      return outer_get(name);
    return base_->get(name);
  }
  // The same in line, where a short way reads a name for every step of a recursion.
  [[gnu::always_inline]] const Value* get_in_line(const Symbol* name) const {
    if (const Entry* e = own_.find(name)) return &e->value;
    if (outer_) [[unlikely]]
      return outer_get(name);
    if (const Entry* e = base_->at_place(name)) return &e->value;
    const int i = base_->search(name);
    return i < 0 ? nullptr : &base_->entries[static_cast<size_t>(i)].value;
  }
  // get where it takes no call: the own layer, else the base at the place the name was last
  // found. Null where get would read the callers' layers or search the base (or the name is
  // not bound).
  [[gnu::always_inline]] const Value* quick_get(const Symbol* name) const {
    if (const Entry* e = own_.find(name)) return &e->value;
    if (outer_) return nullptr;
    const Entry* e = base_->at_place(name);
    return e ? &e->value : nullptr;
  }
  // The lookups of a statement that reads several names, where the table binds nothing in a
  // layer and reads no callers' layers (the top of a script): each name in the base at the
  // place it was last found, the base read once for them all. Null where a name is not found
  // there; the table's own lookups then take over. No name may be null.
  class Places {
   public:
    const Value* get(const Symbol* name) const {
      const size_t at = name->place.load(std::memory_order_relaxed) * sizeof(Entry);
      if (at >= bytes_) return nullptr;
      const Entry* e = reinterpret_cast<const Entry*>(reinterpret_cast<const char*>(first_) + at);
      return e->sym == name ? &e->value : nullptr;
    }
    // private_value's binding: null too while another table shares the base.
    Value* private_value(const Symbol* name) const {
      return shared_ ? nullptr : const_cast<Value*>(get(name));
    }
    // Whether any name may be found: false for a table with a layer or callers' layers.
    bool any() const { return bytes_ != 0; }

   private:
    friend class VarTable;
    const Entry* first_ = nullptr;
    size_t bytes_ = 0;
    bool shared_ = true;
  };
  [[gnu::always_inline]] Places places() const {
    Places p;
    if (!own_.empty() || outer_) return p;
    const std::vector<Entry>& entries = base_->entries;
    p.first_ = entries.data();
    p.bytes_ = static_cast<size_t>(reinterpret_cast<const char*>(entries.data() + entries.size()) -
                                   reinterpret_cast<const char*>(entries.data()));
    p.shared_ = base_.use_count() > 1;
    return p;
  }
  void set(const Symbol* name, Value&& value);
  void set(const Symbol* name, const Value& value) { set(name, Value(value)); }
  // The value bound to name when no other table shares the binding (a call's own layer, or a
  // base no copy shares), so that it may change in place; null otherwise.
  [[gnu::always_inline]] Value* private_value(const Symbol* name) {
    if (Entry* e = own_.find(name)) return &e->value;
    // A table that reads its callers' layers shares their base too: this covers their names.
    if (base_.use_count() > 1) return nullptr;
    return const_cast<Value*>(base_->get(name));
  }
  // Binds name as an assignment does: in the binding where it stands when no other table shares
  // it, else anew. A copy is made before the binding's old value goes, which may hold it.
  [[gnu::always_inline]] void assign(const Symbol* name, Value&& value) {
    if (Value* own = private_value(name))
      *own = std::move(value);
    else
      set(name, std::move(value));
  }
  [[gnu::always_inline]] void assign(const Symbol* name, const Value& value) {
    if (Value* own = private_value(name))
      *own = value;
    else
      set(name, value);
  }
  // By text, for built-ins and hosts; the statements use symbols.
  const Value* get(std::string_view name) const;
  void set(const Text& name, Value value) { set(intern(*name), std::move(value)); }
  void set(std::string_view name, Value value) { set(intern(name), std::move(value)); }
  // A shallow copy: the same names in the same order, bound to the same values.
  VarTable copy() const;
  // A function's parameters as its calls bind them: distinct names, at most kMaxParams, and
  // what the last call learned of the names they add.
  static constexpr size_t kMaxParams = 64;
  struct Params {
    explicit Params(std::vector<const Symbol*> names);
    std::vector<const Symbol*> names;
    uint64_t mask = 0;  // bit hash % 64 of each name: most names of a caller's layer miss it
    const Symbol* only = nullptr;  // the one name, where there is one
    // A caller of version from left a call's table of version to: equal versions, equal names,
    // so another call from that version adds the same names.
    uint64_t from = ~uint64_t(0);
    uint64_t to = 0;
  };
  // A call's table: a copy in which each parameter is then set to its argument (moved from
  // args; 0 past their end), as set would bind them one after another. It may read this
  // table's layer where it stands: this table must outlive it, unchanged.
  VarTable call_copy(Params& params, std::span<Value> args) const {
    // A one-parameter recursion's caller, the commonest of all: its layer is that parameter
    // alone, replaced whole, and the names stay those of its version.
    if (!outer_ && own_.holds(1) && params.only && own_.begin()->sym == params.only)
      return VarTable(*this, params.only, args);
    return call_copy_any(params, args);
  }

  // The bindings in first-binding order (program.globals and program.locals walk them).
  const std::vector<Entry>& vars() const;

  // Changes whenever a name becomes bound here (a set of a name not bound; nothing unbinds
  // one); stays when a set replaces the value of a bound name, including a call's copy
  // rebinding a name it shares with its caller, and when bindings are only regrouped inside.
  // Numbers come from one process-wide counter (each thread takes them a block at a time),
  // copy() hands its number to the copy, a call's table made from a table of the version
  // its function's last call saw takes the number that call's table got, and a table binding
  // a name anew may take the number another table of its version took for that name (a memo
  // per thread remembers some); so equal numbers,
  // from one table or two, mean the same names in the same order. Nothing is promised about
  // where values are stored.
  uint64_t version() const { return version_; }

 private:
  // A layer longer than this is folded into a base, so lookups stay short.
  static constexpr size_t kMaxLayer = 16;

  struct Base : RefCounted {
    std::vector<Entry> entries;
    std::vector<int32_t> index;  // open addressing over entries, -1 for a free slot
    int find(const Symbol* name) const {
      // Most names stay where they were last found: one comparison instead of a probe.
      if (const Entry* e = at_place(name)) return static_cast<int>(e - entries.data());
      return search(name);
    }
    // The entry at the place the name was last found, when it holds the name. The bound is
    // tested in bytes: a count of entries would take a division.
    const Entry* at_place(const Symbol* name) const {
      if (!name) return nullptr;
      const size_t at = name->place.load(std::memory_order_relaxed) * sizeof(Entry);
      const char* first = reinterpret_cast<const char*>(entries.data());
      const char* last = reinterpret_cast<const char*>(entries.data() + entries.size());
      if (at >= static_cast<size_t>(last - first)) return nullptr;
      const Entry* e = reinterpret_cast<const Entry*>(first + at);
      return e->sym == name ? e : nullptr;
    }
    // find past the remembered place, which it updates.
    int search(const Symbol* name) const;
    const Value* get(const Symbol* name) const {
      if (const Entry* e = at_place(name)) return &e->value;
      const int i = search(name);
      return i < 0 ? nullptr : &entries[static_cast<size_t>(i)].value;
    }
    void add(Entry e);
    void rebuild_index();
  };

  // The entries of a layer, held in place: a call's table is made and dropped with every call,
  // and its layer is never longer than kMaxLayer but while it is being folded.
  class Layer {
   public:
    Layer() : end_(data()) {}
    Layer(const Layer& o) : end_(data()) {
      for (const Entry& e : o) push_back(e);
    }
    Layer(Layer&& o) noexcept : end_(data()) {
      for (Entry& e : o) push_back(std::move(e));
      o.clear();
    }
    Layer& operator=(const Layer& o) {
      if (this != &o) {
        clear();
        for (const Entry& e : o) push_back(e);
      }
      return *this;
    }
    Layer& operator=(Layer&& o) noexcept {
      if (this != &o) {
        clear();
        for (Entry& e : o) push_back(std::move(e));
        o.clear();
      }
      return *this;
    }
    ~Layer() { clear(); }

    size_t size() const { return static_cast<size_t>(end_ - data()); }
    // Whether the layer holds n entries, or at most n: by where its end is, no division.
    bool holds(size_t n) const { return end_ == data() + n; }
    bool holds_at_most(size_t n) const { return end_ <= data() + n; }
    bool empty() const { return end_ == data(); }
    Entry* begin() { return data(); }
    Entry* end() { return end_; }
    const Entry* begin() const { return data(); }
    const Entry* end() const { return end_; }
    void push_back(const Entry& e) { new (end_++) Entry(e); }
    void push_back(Entry&& e) { new (end_++) Entry(std::move(e)); }
    void emplace_back(const Symbol* sym, Value&& value) {
      new (end_++) Entry{sym, std::move(value)};
    }
    void clear() {
      for (Entry& e : *this) e.~Entry();
      end_ = data();
    }
    // Each name bound to its argument (moved; 0 past their end), after the entries held; the
    // end is stored once. The caller makes sure they fit.
    void append(std::span<const Symbol* const> names, std::span<Value> args) {
      Entry* d = end_;
      const size_t given = names.size() < args.size() ? names.size() : args.size();
      for (size_t k = 0; k < given; ++k) new (d + k) Entry{names[k], std::move(args[k])};
      for (size_t k = given; k < names.size(); ++k) new (d + k) Entry{names[k], Value(int64_t(0))};
      end_ = d + names.size();
    }
    // A layer holds each name once, so any order of the scan finds the same entry: forward,
    // from a call's parameters, which its body names most, is the shortest loop.
    // Past the first entry, the commonest find, the name is put past the end, so the scan
    // needs no test of the end. An empty layer, a base's table, is left at once.
    Entry* find(const Symbol* name) {
      Entry* const end = end_;
      Entry* e = begin();
      if (e == end) return nullptr;
      if (e->sym == name) return e;
      __builtin_memcpy(static_cast<void*>(end), static_cast<const void*>(&name), sizeof name);
      do ++e;
      while (e->sym != name);
      return e == end ? nullptr : e;
    }
    const Entry* find(const Symbol* name) const { return const_cast<Layer*>(this)->find(name); }

   private:
    Entry* data() { return std::launder(reinterpret_cast<Entry*>(slots_)); }
    const Entry* data() const { return std::launder(reinterpret_cast<const Entry*>(slots_)); }
    // One past the longest layer, which is folded at once, and one for find's stop.
    alignas(Entry) mutable unsigned char slots_[(kMaxLayer + 2) * sizeof(Entry)];
    // Past the last entry, not a count: what every scan and every append takes first.
    Entry* end_;
  };

  // Callers' layers read in place before the base is consulted: never more than this many, so
  // that a lookup stays short; a longer chain is copied into the call's own layer.
  static constexpr uint32_t kMaxOuter = 3;
  // A caller's layer this short is copied into the call's table, not read where it stands.
  static constexpr size_t kCopiedLayer = 2;

  explicit VarTable(Ref<Base> base) : base_(std::move(base)) {}
  // call_copy's table for a caller whose layer is the one parameter alone. Made in place of
  // the table returned: a table is too big to move on every call.
  VarTable(const VarTable& caller, const Symbol* param, std::span<Value> args)
      : base_(caller.base_), layered_(true), version_(caller.version_) {
    own_.append(std::span(&param, 1), args);
  }
  // call_copy for any caller.
  VarTable call_copy_any(Params& params, std::span<Value> args) const;
  // call_copy for a caller that reads no callers' layers and has a short layer of its own: t
  // gets the layer, the parameters bound in it.
  void copy_layer_into(VarTable& t, Params& params, std::span<Value> args) const;
  // call_copy for a chain of callers' layers too long to read: a copy, then a set of each.
  [[gnu::noinline]] VarTable copy_and_set(Params& params, std::span<Value> args) const;
  // Binds the parameters in a call's table, the names of the callers' layers passed over
  // (nearest first) where sets would leave them.
  void bind_params(const Params& params, std::span<Value> args,
                   std::span<const VarTable* const> skipped);
  // get past the own layer, through the callers' layers.
  const Value* outer_get(const Symbol* name) const;
  bool in_outer(const Symbol* name) const {
    for (const VarTable* t = outer_; t; t = t->outer_)
      if (t->own_.find(name)) return true;
    return false;
  }
  // Whether a name is bound past the own layer.
  bool bound_past_own(const Symbol* name) const { return in_outer(name) || base_->find(name) >= 0; }
  // The entries that the callers' layers and the own layer add to the base, in first-binding
  // order, each with the value the nearest layer gives it.
  void layered_entries(std::vector<Entry>& out, bool with_base) const;
  Base& private_base() {
    if (base_.use_count() > 1) unshare();
    return *base_;
  }
  void unshare();
  // Binds a name that the layer does not hold.
  void add_to_layer(const Symbol* name, Value&& value);
  // set for a table that binds into its base.
  [[gnu::noinline]] void set_in_base(const Symbol* name, Value&& value);
  // Folds the layer into a base of this table's own.
  void flatten();
  void changed_names();
  // changed_names for one name bound anew at the end of the order.
  void added_name(const Symbol* name);

  // The list vars() gives for a layered table, made at its first use: a call's table, made
  // with every call, seldom lists its names. A copy starts without one.
  class Merged {
   public:
    Merged() = default;
    Merged(const Merged&) {}
    Merged(Merged&&) noexcept = default;
    Merged& operator=(const Merged&) { return *this; }
    Merged& operator=(Merged&&) noexcept = default;
    ~Merged() = default;
    std::vector<Entry>& get() {
      if (!list_) list_ = std::make_unique<std::vector<Entry>>();
      return *list_;
    }

   private:
    std::unique_ptr<std::vector<Entry>> list_;
  };

  Ref<Base> base_;
  Layer own_;                        // bound since this table was copied from another
  const VarTable* outer_ = nullptr;  // the nearest caller whose layer this table reads
  uint32_t outer_count_ = 0;         // the callers' layers read: outer_, its outer_, ...
  bool layered_ = false;             // made by copy(): new bindings go to own_
  uint64_t version_ = 0;             // see version()
  mutable Merged merged_;            // vars() of a layered table
};

}  // namespace tarnel
