// The language's one compound value: ordered entries, plain ones keyed by numbers or texts,
// named members keyed by a Method.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/symbol.h"
#include "base/value.h"

namespace tarnel {

struct Method : Shared {
  explicit Method(Text name) : name(std::move(name)) {}
  Text name;
};

struct TableEntry {
  TableEntry() = default;
  TableEntry(Value key, Value value) : key(std::move(key)), value(std::move(value)) {}
  TableEntry(int64_t key, const Value& value) : key(key), value(value) {}
  Value key;  // number or text; a Method for a named member
  Value value;
};

// One entry as read from the entry list: its key, made from the position where the list
// holds values alone, and its value, both in place. Read where it is made: it refers into
// itself, so it is never copied.
template <class V>
class EntryView {
  Value position_;

 public:
  EntryView(size_t pos, V& value) : position_(int64_t(pos)), key(position_), value(value) {}
  EntryView(const Value& key, V& value) : key(key), value(value) {}
  EntryView(const EntryView&) = delete;
  EntryView& operator=(const EntryView&) = delete;

  const Value& key;
  V& value;
};

// The entry list of a table. Built-ins edit it directly; every change of which entries it
// holds counts a version, so that the table's lookup index knows when it is stale. Keys are
// never edited in place: an entry with another key is another entry.
//
// A list whose entries are plain values keyed 0..n-1 as integers holds only the values, half
// the room of key and value each. The first entry that breaks that (a member, any other key,
// a removal before the end) turns it into key and value pairs, kept until it is cleared.
class TableEntries {
 public:
  template <bool Const>
  class Iter {
    using Owner = std::conditional_t<Const, const TableEntries, TableEntries>;

   public:
    using difference_type = std::ptrdiff_t;
    using value_type = EntryView<std::conditional_t<Const, const Value, Value>>;

    Iter() = default;
    Iter(Owner* owner, size_t pos) : owner_(owner), pos_(pos) {}
    operator Iter<true>() const requires(!Const) { return Iter<true>(owner_, pos_); }
    value_type operator*() const { return (*owner_)[pos_]; }
    Iter& operator++() {
      ++pos_;
      return *this;
    }
    Iter operator+(difference_type n) const {
      return Iter(owner_, size_t(difference_type(pos_) + n));
    }
    Iter operator-(difference_type n) const {
      return Iter(owner_, size_t(difference_type(pos_) - n));
    }
    difference_type operator-(const Iter& o) const {
      return difference_type(pos_) - difference_type(o.pos_);
    }
    bool operator==(const Iter& o) const { return pos_ == o.pos_; }
    size_t pos() const { return pos_; }

   private:
    Owner* owner_ = nullptr;
    size_t pos_ = 0;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;
  using Entry = EntryView<Value>;
  using ConstEntry = EntryView<const Value>;

  TableEntries() = default;
  TableEntries(const TableEntries& o);
  TableEntries& operator=(const TableEntries& o);
  TableEntries(TableEntries&& o) noexcept;
  TableEntries& operator=(TableEntries&& o) noexcept;
  ~TableEntries();

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }
  Entry operator[](size_t i) {
    if (list_) return Entry(i, vals_[i]);
    return Entry(ents_[i].key, ents_[i].value);
  }
  ConstEntry operator[](size_t i) const {
    if (list_) return ConstEntry(i, vals_[i]);
    return ConstEntry(ents_[i].key, ents_[i].value);
  }
  Entry back() { return (*this)[size_ - 1]; }
  ConstEntry back() const { return (*this)[size_ - 1]; }
  Value& value_at(size_t i) { return list_ ? vals_[i] : ents_[i].value; }
  const Value& value_at(size_t i) const { return list_ ? vals_[i] : ents_[i].value; }
  bool member_at(size_t i) const { return !list_ && ents_[i].key.is_method(); }
  // The value of the plain entry at i, null for a member.
  Value* plain_at(size_t i) {
    if (list_) return vals_ + i;
    return ents_[i].key.is_method() ? nullptr : &ents_[i].value;
  }
  const Value* plain_at(size_t i) const { return const_cast<TableEntries*>(this)->plain_at(i); }
  // Whether f gives true for some value, asked in order until it does. f must leave the list
  // as it is.
  template <class F>
  bool any_value(F&& f) const {
    if (list_) {
      for (const Value *v = vals_, *end = vals_ + size_; v != end; ++v)
        if (f(*v)) return true;
    } else {
      for (const TableEntry *e = ents_, *end = ents_ + size_; e != end; ++e)
        if (f(e->value)) return true;
    }
    return false;
  }
  // Calls f(key, value) for each entry in order. f must leave the list as it is.
  template <class F>
  void each(F&& f) const {
    if (list_) {
      for (size_t i = 0; i < size_; ++i) f(Value(int64_t(i)), vals_[i]);
    } else {
      for (const TableEntry *e = ents_, *end = ents_ + size_; e != end; ++e) f(e->key, e->value);
    }
  }
  // The entry at i of a list held as keys and values (which one holding a member is).
  const TableEntry& pair_at(size_t i) const { return ents_[i]; }
  // Whether only values are held, every key its position.
  bool values_only() const { return list_; }
  void reserve(size_t n) {
    if (n > cap_) regrow(n);
  }

  void push_back(TableEntry e) { emplace_back(std::move(e.key), std::move(e.value)); }
  // Appends value under its position, the number of entries held before: an entry that stands
  // at its key, which keeps the list as dense as it was.
  void push_next(Value value) {
    if (size_ == cap_) [[unlikely]] {
      append_grown(Value(int64_t(size_)), std::move(value));
    } else if (list_) {
      new (vals_ + size_) Value(std::move(value));
      ++size_;
    } else {
      new (ents_ + size_) TableEntry(Value(int64_t(size_)), std::move(value));
      ++size_;
    }
    ++version_;
  }
  // push_next with a copy of value, made in place.
  void push_next_copy(const Value& value) {
    if (size_ == cap_) [[unlikely]] {
      append_grown(Value(int64_t(size_)), Value(value));
    } else if (list_) {
      new (vals_ + size_) Value(value);
      ++size_;
    } else {
      new (ents_ + size_) TableEntry(int64_t(size_), value);
      ++size_;
    }
    ++version_;
  }
  // Makes the entries the list of n texts keyed 0..n-1, text k written by write(k, str). An
  // entry's string is written over where only this list holds its text and the string's room
  // is small, which spares freeing it and making another without keeping a large one alive.
  // The entries dropped must hold no table: they are freed here, not from a table's work list.
  template <class Write>
  void rewrite_texts(size_t n, Write&& write) {
    constexpr size_t kReusedRoomAtMost = 256;
    truncate(n);
    to_values();
    reserve(n);
    // Held apart from the members: the bytes written may alias anything, and the members would
    // be read again after each piece.
    Value* const vals = vals_;
    size_t held = size_;
    for (size_t k = 0; k < n; ++k) {
      if (k == held) {
        new (vals + held) Value(Text::of());
        size_ = ++held;
      }
      Value& v = vals[k];
      std::string* str = v.is_str() ? text_in_place(v.as_text_ref()) : nullptr;
      if (!str || str->capacity() > kReusedRoomAtMost) {
        v = Value(Text::of());
        str = text_in_place(v.as_text_ref());
      }
      write(k, *str);
    }
    ++version_;
  }
  // Appends the entry made in place from key and value.
  template <class K, class V>
  void emplace_back(K&& key, V&& value) {
    const Value& k = key;
    int64_t at;
    if (list_ && k.small_int(at) && at >= 0 && uint64_t(at) == size_) {
      push_next(Value(std::forward<V>(value)));
      return;
    }
    if (list_) {
      // Made before the list changes form: they may have been read from its entries.
      Value held_key(std::forward<K>(key)), held_value(std::forward<V>(value));
      to_pairs();
      emplace_pair(std::move(held_key), std::move(held_value));
      return;
    }
    emplace_pair(std::forward<K>(key), std::forward<V>(value));
  }
  iterator erase(const_iterator it);
  void clear() {
    truncate(0);
    to_values();
    ++version_;
  }

  uint64_t version() const { return version_; }
  // Every plain entry's key is a number equal to its position; members may stand anywhere.
  // Such a list is its own index for plain keys. Once broken it reads false until cleared,
  // even when a later removal happens to restore it.
  bool dense() const { return dense_; }
  size_t members() const { return members_; }

 private:
  template <class K, class V>
  void emplace_pair(K&& key, V&& value) {
    const Value& k = key;
    if (k.is_method())
      ++members_;
    else
      dense_ = dense_ && keys_position(k, size_);
    if (size_ == cap_) [[unlikely]] {
      append_grown(Value(std::forward<K>(key)), Value(std::forward<V>(value)));
    } else {
      new (ents_ + size_) TableEntry(std::forward<K>(key), std::forward<V>(value));
      ++size_;
    }
    ++version_;
  }
  // Whether key is a number equal to pos.
  static bool keys_position(const Value& key, size_t pos) {
    if (key.is_int()) {
      const Integer& i = key.as_int();
      return i.is_small() && i.small() >= 0 && uint64_t(i.small()) == pos;
    }
    return key.is_dec() && key.as_dec() == double(pos);
  }
  size_t unit() const { return list_ ? sizeof(Value) : sizeof(TableEntry); }
  // From values alone to keys and values, and back, each keeping the buffer where it has
  // room. Back to values, every key becomes its position.
  void to_pairs();
  void to_values();
  // Drops the entries from position n on.
  void truncate(size_t n);
  // Room for at least n entries, the entries moved by their bytes: a value holds no pointer
  // into itself.
  void regrow(size_t n);
  // Appends on a full buffer: key and value are made before it moves, as they may have been
  // read from its entries.
  void append_grown(Value key, Value value);
  void release();
  // Takes o's buffer and state, leaving o empty.
  void take(TableEntries& o) noexcept;

  union {
    Value* vals_;
    TableEntry* ents_ = nullptr;
  };
  size_t size_ = 0;
  size_t cap_ = 0;
  uint64_t version_ = 0;
  size_t members_ = 0;
  bool dense_ = true;
  bool list_ = true;
};

struct Table : Shared {
  Table() = default;
  Table(const Table&) = default;
  Table& operator=(const Table&) = default;
  // Frees nested tables from a work list: a table nested a million deep must not recurse.
  ~Table();
  // A table may hold itself, directly or through others: such a cycle outlives its last
  // outside reference by design, so the leak checker is told to leave every table, and what
  // only tables reach, unreported. Any other allocation that nothing reaches is still a leak.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  using Entry = TableEntry;

  // Replaces the value of the first entry whose key equals key, else appends.
  void set(const Value& key, Value value);
  // set with a copy of value. A dense list's plain entry under a small integer is written
  // inline: it stands at its key; and one under the next position is added as add adds it.
  void set_copy(const Value& key, const Value& value) {
    int64_t k;
    if (table.dense() && key.small_int(k) && k >= 0) {
      if (uint64_t(k) < table.size()) {
        if (Value* v = table.plain_at(size_t(k))) {
          *v = value;
          return;
        }
      }
      if (uint64_t(k) == table.size()) {
        add_copy(value);
        return;
      }
    }
    set(key, value);
  }
  // Appends under the number of entries held before (member entries counted). Without a
  // current index that is all there is to do.
  void add(Value value) {
    if (index_.version != table.version()) {
      table.push_next(std::move(value));
      return;
    }
    add_indexed(std::move(value));
  }
  // add with a copy of value.
  void add_copy(const Value& value) {
    if (index_.version != table.version()) {
      table.push_next_copy(value);
      return;
    }
    add_indexed(value);
  }
  void setMethod(const Text& name, Value value);
  void setMethod(std::string_view name, Value value) {
    setMethod(make_text(name), std::move(value));
  }
  // First plain entry whose key equals key; null when none.
  // A dense list's plain entry under a small integer is read inline: it stands at its key.
  const Value* get(const Value& key) const {
    int64_t k;
    if (table.dense() && key.small_int(k)) {
      if (k < 0 || uint64_t(k) >= table.size()) return nullptr;
      return table.plain_at(size_t(k));
    }
    return find_value(key);
  }
  const Value* getMethod(std::string_view name) const;
  // The same for an interned name, whose hash is known. The memo's answer is read inline.
  const Value* getMethod(const Symbol& name) const {
    const Memo& memo = memo_[name.hash % kMemoSlots];
    // A member found means keys are held.
    if (memo.name == &name && memo.version == table.version())
      return &table.pair_at(memo.pos).value;
    return find_remembered(name);
  }
  // Takes out the first entry whose key equals key and gives its value.
  std::optional<Value> remove(const Value& key);
  void set_repr(std::string text) { r = std::move(text); }

  TableEntries table;
  std::optional<std::string> r;  // fixed display text

  // Open addressing from a key's hash to the position of the first entry with an equal key;
  // plain keys and member names apart, plain keys only once the list is no longer dense.
  // Built on the first lookup of a table with many entries, rebuilt when the entry list
  // changed behind its back.
  struct Index {
    struct Slot {
      uint32_t pos1 = 0;  // position + 1; 0 for a free slot
      uint32_t hash = 0;
    };
    std::vector<Slot> plain;  // left empty while the entry list is dense
    std::vector<Slot> members;
    bool has_plain = false;
    size_t used_plain = 0;
    size_t used_members = 0;
    uint64_t version = UINT64_MAX;  // the entry list version it describes
  };

 private:
  // The index, current; null while the table is small enough to scan.
  Index* index() const;
  // Positions of the first plain entry whose key equals key, of the member called name; -1
  // for none.
  long find(const Value& key) const;
  const Value* find_value(const Value& key) const;
  // hash, when known, is the name's hash_name.
  long find_method(std::string_view name, const size_t* hash = nullptr) const;
  // getMethod by an interned name past its memo, remembering what it finds.
  const Value* find_remembered(const Symbol& name) const;
  // Appends, keeping a current index current.
  template <class K>
  void append(K&& key, Value&& value);
  void index_append(Index& ix) const;
  void add_indexed(Value value);

  mutable Index index_;
  // Members last found by interned names, while the entry list is as it was then: a chain
  // such as table.set looks up the same member of the same table again and again, and a loop
  // calling a few members of one module takes turns among them. A name keeps to one slot.
  struct Memo {
    const Symbol* name = nullptr;
    uint64_t version = UINT64_MAX;
    size_t pos = 0;
  };
  static constexpr size_t kMemoSlots = 4;
  mutable Memo memo_[kMemoSlots];
};

inline TableRef make_table() { return make_shared_ref<Table>(); }

}  // namespace tarnel
