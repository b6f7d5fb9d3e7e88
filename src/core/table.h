// The language's one compound value: ordered entries, plain ones keyed by numbers or texts,
// named members keyed by a Method.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <string>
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

// The entry list of a table. Built-ins edit it directly; every change of which entries it
// holds counts a version, so that the table's lookup index knows when it is stale. Keys are
// never edited in place: an entry with another key is another entry.
class TableEntries {
 public:
  using iterator = TableEntry*;
  using const_iterator = const TableEntry*;
  using value_type = TableEntry;

  TableEntries() = default;
  TableEntries(const TableEntries& o);
  TableEntries& operator=(const TableEntries& o);
  TableEntries(TableEntries&& o) noexcept;
  TableEntries& operator=(TableEntries&& o) noexcept;
  ~TableEntries();

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  TableEntry& operator[](size_t i) { return data_[i]; }
  const TableEntry& operator[](size_t i) const { return data_[i]; }
  TableEntry& back() { return data_[size_ - 1]; }
  const TableEntry& back() const { return data_[size_ - 1]; }
  void reserve(size_t n) {
    if (n > cap_) regrow(n);
  }

  void push_back(TableEntry e) { emplace_back(std::move(e.key), std::move(e.value)); }
  // Appends value under its position, the number of entries held before: an entry that stands
  // at its key, which keeps the list as dense as it was.
  void push_next(Value value) {
    if (size_ == cap_) [[unlikely]] {
      append_grown(Value(int64_t(size_)), std::move(value));
    } else {
      new (data_ + size_) TableEntry(Value(int64_t(size_)), std::move(value));
      ++size_;
    }
    ++version_;
  }
  // push_next with a copy of value, made in place.
  void push_next_copy(const Value& value) {
    if (size_ == cap_) [[unlikely]] {
      append_grown(Value(int64_t(size_)), Value(value));
    } else {
      new (data_ + size_) TableEntry(int64_t(size_), value);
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
    reserve(n);
    for (size_t k = 0; k < n; ++k) {
      if (k == size_) {
        new (data_ + size_) TableEntry(Value(int64_t(k)), Value(Text::of()));
        ++size_;
      }
      TableEntry& e = data_[k];
      int64_t at;
      if (!e.key.small_int(at) || at != int64_t(k)) e.key = Value(int64_t(k));
      std::string* str = e.value.is_str() ? text_in_place(e.value.as_text_ref()) : nullptr;
      if (!str || str->capacity() > kReusedRoomAtMost) {
        e.value = Value(Text::of());
        str = text_in_place(e.value.as_text_ref());
      }
      write(k, *str);
    }
    ++version_;
    dense_ = true;
    members_ = 0;
  }
  // Appends the entry made in place from key and value.
  template <class K, class V>
  void emplace_back(K&& key, V&& value) {
    const Value& k = key;
    if (k.is_method())
      ++members_;
    else
      dense_ = dense_ && keys_position(k, size_);
    if (size_ == cap_) [[unlikely]] {
      append_grown(Value(std::forward<K>(key)), Value(std::forward<V>(value)));
    } else {
      new (data_ + size_) TableEntry(std::forward<K>(key), std::forward<V>(value));
      ++size_;
    }
    ++version_;
  }
  iterator erase(const_iterator it);
  void clear() {
    truncate(0);
    ++version_;
    dense_ = true;
    members_ = 0;
  }

  uint64_t version() const { return version_; }
  // Every plain entry's key is a number equal to its position; members may stand anywhere.
  // Such a list is its own index for plain keys. Once broken it reads false until cleared,
  // even when a later removal happens to restore it.
  bool dense() const { return dense_; }
  size_t members() const { return members_; }

 private:
  // Whether key is a number equal to pos.
  static bool keys_position(const Value& key, size_t pos) {
    if (key.is_int()) {
      const Integer& i = key.as_int();
      return i.is_small() && i.small() >= 0 && uint64_t(i.small()) == pos;
    }
    return key.is_dec() && key.as_dec() == double(pos);
  }
  // Drops the entries from position n on.
  void truncate(size_t n);
  // Room for at least n entries, the entries moved by their bytes: a value holds no pointer
  // into itself.
  void regrow(size_t n);
  // Appends on a full buffer: key and value are made before it moves, as they may have been
  // read from its entries.
  void append_grown(Value key, Value value);
  void release();

  TableEntry* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
  uint64_t version_ = 0;
  size_t members_ = 0;
  bool dense_ = true;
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
      if (uint64_t(k) < table.size() && !table[size_t(k)].key.is_method()) {
        table[size_t(k)].value = value;
        return;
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
      if (k < 0 || uint64_t(k) >= table.size() || table[size_t(k)].key.is_method()) return nullptr;
      return &table[size_t(k)].value;
    }
    return find_value(key);
  }
  const Value* getMethod(std::string_view name) const;
  // The same for an interned name, whose hash is known. The memo's answer is read inline.
  const Value* getMethod(const Symbol& name) const {
    const Memo& memo = memo_[name.hash % kMemoSlots];
    if (memo.name == &name && memo.version == table.version()) return &table[memo.pos].value;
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
