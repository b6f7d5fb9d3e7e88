#include "core/table.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "base/sanitizer.h"
#include "base/symbol.h"

namespace tarnel {

namespace {

// Smaller tables are scanned: building an index would cost more than it saves.
constexpr size_t kIndexFrom = 9;

void take_tables(TableEntries& entries, std::vector<TableRef>& out) {
  for (size_t i = 0; i < entries.size(); ++i) {
    Value& v = entries.value_at(i);
    if (v.is_table()) {
      out.push_back(v.as_table());
      v = Value();
    }
  }
}

uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// Equal numbers hash alike whatever their kind: a whole decimal as the integer it equals.
uint64_t hash_double(double d) {
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::trunc(d))
    return mix(uint64_t(int64_t(d)));
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return mix(bits ^ 0x9e3779b97f4a7c15ULL);
}

// The hash of a plain key; false for a key that equals nothing (NaN).
bool plain_hash(const Value& k, uint64_t& h) {
  switch (k.kind()) {
    case Value::Kind::Int: {
      const Integer& i = k.as_int();
      if (i.fits_int64()) {
        h = mix(uint64_t(i.small()));
      } else {
        // Only a double can equal a big integer, and then it converts to exactly that double.
        auto d = i.to_double();
        h = d ? hash_double(*d) : 0x51ed27a3ULL;
      }
      return true;
    }
    case Value::Kind::Dec:
      if (std::isnan(k.as_dec())) return false;
      h = hash_double(k.as_dec());
      return true;
    case Value::Kind::Str:
      h = std::hash<std::string_view>()(k.as_str());
      return true;
    case Value::Kind::None:
      h = 0x2545f491ULL;
      return true;
    default:
      h = mix(reinterpret_cast<uintptr_t>(k.identity()));
      return true;
  }
}

// Member names hash as interned names do, so that a lookup by symbol uses the symbol's hash.
uint64_t name_hash(std::string_view name) { return hash_name(name); }

using Slot = Table::Index::Slot;

size_t capacity_for(size_t n) {
  size_t cap = 16;
  while (cap < n * 2) cap *= 2;
  return cap;
}

// The position of the first entry the slots map to that matches, or -1.
template <class Match>
long probe(const std::vector<Slot>& slots, uint64_t h, Match match) {
  if (slots.empty()) return -1;
  const size_t mask = slots.size() - 1;
  const uint32_t h32 = uint32_t(h);
  for (size_t s = size_t(h) & mask;; s = (s + 1) & mask) {
    const Slot& slot = slots[s];
    if (slot.pos1 == 0) return -1;
    if (slot.hash == h32 && match(slot.pos1 - 1)) return long(slot.pos1 - 1);
  }
}

void place(std::vector<Slot>& slots, uint64_t h, size_t pos) {
  const size_t mask = slots.size() - 1;
  size_t s = size_t(h) & mask;
  while (slots[s].pos1 != 0) s = (s + 1) & mask;
  slots[s] = Slot{uint32_t(pos + 1), uint32_t(h)};
}

long find_plain(const Table::Index& ix, const TableEntries& t, const Value& key, uint64_t h) {
  return probe(ix.plain, h, [&](size_t p) {
    const Value& held = t.pair_at(p).key;
    return !held.is_method() && values_equal(held, key);
  });
}

long find_member(const Table::Index& ix, const TableEntries& t, std::string_view name, uint64_t h) {
  return probe(ix.members, h, [&](size_t p) {
    const Value& key = t.pair_at(p).key;
    if (!key.is_method()) return false;
    // A name shared with the one looked up (an interned name) needs no comparing.
    const std::string& held = *key.as_method()->name;
    return (held.data() == name.data() && held.size() == name.size()) || held == name;
  });
}

// Indexes the entry at pos unless an earlier entry already holds an equal key. A list of
// values alone is dense and holds no member: nothing of it is indexed.
void index_entry(Table::Index& ix, const TableEntries& t, size_t pos) {
  if (t.values_only()) return;
  const Value& key = t.pair_at(pos).key;
  if (key.is_method()) {
    const std::string& name = *key.as_method()->name;
    const uint64_t h = name_hash(name);
    if (find_member(ix, t, name, h) >= 0) return;
    place(ix.members, h, pos);
    ++ix.used_members;
    return;
  }
  uint64_t h;
  if (!ix.has_plain || !plain_hash(key, h) || find_plain(ix, t, key, h) >= 0) return;
  place(ix.plain, h, pos);
  ++ix.used_plain;
}

// A dense list needs only its members indexed.
void rebuild(Table::Index& ix, const TableEntries& t) {
  ix.has_plain = !t.dense();
  if (ix.has_plain)
    ix.plain.assign(capacity_for(t.size() - t.members()), Slot{});
  else
    ix.plain.clear();
  ix.members.assign(capacity_for(t.members()), Slot{});
  ix.used_plain = ix.used_members = 0;
  if (!t.values_only())
    for (size_t i = 0; i < t.size(); ++i) index_entry(ix, t, i);
  ix.version = t.version();
}

// The position of the entry a dense list holds under key, if any: a number equal to an
// integer below n. Anything else equals no plain key of a dense list.
long position_of(const Value& key, size_t n) {
  if (key.is_int()) {
    const Integer& i = key.as_int();
    return i.is_small() && i.small() >= 0 && uint64_t(i.small()) < n ? long(i.small()) : -1;
  }
  if (key.is_dec()) {
    const double d = key.as_dec();
    return d >= 0 && d < double(n) && d == std::trunc(d) ? long(d) : -1;
  }
  return -1;
}

}  // namespace

// Entries behind the removed one move down a place, so a plain one among them no longer stands
// at its key: a list of values alone keeps its form only when its last entry goes.
TableEntries::iterator TableEntries::erase(const_iterator it) {
  ++version_;
  const size_t from = it.pos();
  if (list_) {
    if (from + 1 == size_) {
      Value taken(std::move(vals_[from]));  // released once the list is whole again
      vals_[from].~Value();
      --size_;
      return iterator(this, from);
    }
    to_pairs();
  }
  members_ -= ents_[from].key.is_method();
  // Released once the list is whole again.
  TableEntry taken(std::move(ents_[from]));
  ents_[from].~TableEntry();
  std::memmove(static_cast<void*>(ents_ + from), ents_ + from + 1,
               (size_ - from - 1) * sizeof(TableEntry));
  --size_;
  for (size_t i = from; dense_ && i < size_; ++i)
    dense_ = ents_[i].key.is_method() || keys_position(ents_[i].key, i);
  return iterator(this, from);
}

namespace {

// A large buffer is mapped on its own, so that growing it moves its pages instead of copying
// them and faulting fresh ones in. Huge pages would fault less, but compacting memory for them
// stalls now and then for longer than the faults take. The leak checker does not look into
// mappings, so its builds keep every buffer on the heap.
constexpr size_t kMappedFrom = size_t(1) << 20;
constexpr size_t kPage = 4096;
static_assert(kPage % sizeof(TableEntry) == 0);

bool mapped(size_t bytes) {
#ifdef TARNEL_ADDRESS_SANITIZER
  (void)bytes;
  return false;
#else
  return bytes >= kMappedFrom;
#endif
}

void* map_grown(void* old, size_t old_bytes, size_t bytes) {
  void* p = old ? mremap(old, old_bytes, bytes, MREMAP_MAYMOVE)
                : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

// A buffer of old_bytes, the first used of them held, moved to one of at least bytes, which
// is set to the room it has. The bytes are moved as they are: a value holds no pointer into
// itself.
void* resized(void* old, size_t old_bytes, size_t used, size_t& bytes) {
  void* p;
  if (mapped(bytes)) {
    bytes = (bytes + kPage - 1) / kPage * kPage;
    if (mapped(old_bytes)) {
      p = map_grown(old, old_bytes, bytes);
    } else {
      p = map_grown(nullptr, 0, bytes);
      if (used) std::memcpy(p, old, used);
      std::free(old);
    }
  } else {
    p = std::realloc(old, bytes);
    if (!p) throw std::bad_alloc();
  }
  return p;
}

}  // namespace

void TableEntries::regrow(size_t n) {
  size_t bytes = n * unit();
  ents_ = static_cast<TableEntry*>(resized(ents_, cap_ * unit(), size_ * unit(), bytes));
  cap_ = bytes / unit();
}

void TableEntries::to_pairs() {
  list_ = false;
  if (cap_ / 2 > size_) {
    cap_ /= 2;
  } else {
    // An empty list gets as many pairs as it had room for values; a full one grows as an
    // append would grow it.
    const size_t n = size_ ? std::max(cap_, size_ + 1) : std::max<size_t>(cap_, 1);
    size_t bytes = n * sizeof(TableEntry);
    vals_ = static_cast<Value*>(resized(vals_, cap_ * sizeof(Value), size_ * sizeof(Value), bytes));
    cap_ = bytes / sizeof(TableEntry);
  }
  // From the back, so that no value is written over before it moves: pair i starts at or past
  // the end of value i for every i above 0.
  unsigned char* base = reinterpret_cast<unsigned char*>(vals_);
  for (size_t i = size_; i-- > 0;) {
    alignas(Value) unsigned char bits[sizeof(Value)];
    std::memcpy(bits, base + i * sizeof(Value), sizeof(Value));
    TableEntry* e = ents_ + i;
    std::memcpy(static_cast<void*>(&e->value), bits, sizeof(Value));
    new (&e->key) Value(int64_t(i));
  }
}

void TableEntries::to_values() {
  if (list_) return;
  // From the front: value i ends before pair i's value starts.
  unsigned char* base = reinterpret_cast<unsigned char*>(ents_);
  for (size_t i = 0; i < size_; ++i) {
    TableEntry* e = ents_ + i;
    e->key.~Value();
    alignas(Value) unsigned char bits[sizeof(Value)];
    std::memcpy(bits, static_cast<void*>(&e->value), sizeof(Value));
    std::memcpy(base + i * sizeof(Value), bits, sizeof(Value));
  }
  list_ = true;
  cap_ *= 2;
  dense_ = true;
  members_ = 0;
}

void TableEntries::append_grown(Value key, Value value) {
  regrow(cap_ ? cap_ * 2 : 1);
  if (list_)
    new (vals_ + size_) Value(std::move(value));
  else
    new (ents_ + size_) TableEntry(std::move(key), std::move(value));
  ++size_;
}

void TableEntries::truncate(size_t n) {
  if (n >= size_) return;
  const size_t old = size_;
  size_ = n;
  if (list_)
    for (size_t i = n; i < old; ++i) vals_[i].~Value();
  else
    for (size_t i = n; i < old; ++i) ents_[i].~TableEntry();
}

void TableEntries::release() {
  if (!ents_) return;
  if (mapped(cap_ * unit()))
    munmap(ents_, cap_ * unit());
  else
    std::free(ents_);
  ents_ = nullptr;
  cap_ = 0;
}

TableEntries::TableEntries(const TableEntries& o)
    : version_(o.version_), members_(o.members_), dense_(o.dense_), list_(o.list_) {
  if (o.size_ == 0) return;
  regrow(o.size_);
  if (list_)
    for (; size_ < o.size_; ++size_) new (vals_ + size_) Value(o.vals_[size_]);
  else
    for (; size_ < o.size_; ++size_) new (ents_ + size_) TableEntry(o.ents_[size_]);
}

TableEntries& TableEntries::operator=(const TableEntries& o) {
  if (this != &o) {
    TableEntries copy(o);
    *this = std::move(copy);
  }
  return *this;
}

void TableEntries::take(TableEntries& o) noexcept {
  ents_ = o.ents_;
  size_ = o.size_;
  cap_ = o.cap_;
  version_ = o.version_;
  members_ = o.members_;
  dense_ = o.dense_;
  list_ = o.list_;
  o.ents_ = nullptr;
  o.size_ = o.cap_ = 0;
  o.members_ = 0;
  o.dense_ = true;
  o.list_ = true;
  ++o.version_;  // an index of what it held no longer describes it
}

TableEntries::TableEntries(TableEntries&& o) noexcept { take(o); }

TableEntries& TableEntries::operator=(TableEntries&& o) noexcept {
  if (this == &o) return *this;
  TableEntries held(std::move(*this));  // released after taking o, which it may hold
  take(o);
  return *this;
}

TableEntries::~TableEntries() {
  truncate(0);
  release();
}

// Nested tables are released from a work list: a table nested a million deep must not recurse.
// A table is emptied here only when the list holds its last reference.
void* Table::operator new(size_t size) {
  void* p = ::operator new(size);
#ifdef TARNEL_ADDRESS_SANITIZER
  __lsan_ignore_object(p);
#endif
  return p;
}
void Table::operator delete(void* p, size_t size) { ::operator delete(p, size); }

Table::~Table() {
  std::vector<TableRef> pending;
  take_tables(table, pending);
  while (!pending.empty()) {
    TableRef t = std::move(pending.back());
    pending.pop_back();
    if (t.use_count() == 1) take_tables(t->table, pending);
  }
}

Table::Index* Table::index() const {
  if (table.size() < kIndexFrom) return nullptr;
  if (index_.version != table.version()) rebuild(index_, table);
  return &index_;
}

// After an append to a table whose index was current before it.
void Table::index_append(Index& ix) const {
  const bool member = table.member_at(table.size() - 1);
  if (!member && !ix.has_plain) {
    // A dense list indexes no plain entry; one that broke density waits for a rebuild.
    ix.version = table.dense() ? table.version() : UINT64_MAX;
    return;
  }
  const bool full = member ? (ix.used_members + 1) * 2 > ix.members.size()
                           : (ix.used_plain + 1) * 2 > ix.plain.size();
  if (full) {
    rebuild(ix, table);
    return;
  }
  index_entry(ix, table, table.size() - 1);
  ix.version = table.version();
}

template <class K>
void Table::append(K&& key, Value&& value) {
  const bool current = index_.version == table.version();
  table.emplace_back(std::forward<K>(key), std::move(value));
  if (current) index_append(index_);
}

long Table::find(const Value& key) const {
  if (table.dense()) {
    const long p = position_of(key, table.size());
    return p >= 0 && !table.member_at(size_t(p)) ? p : -1;
  }
  if (const Index* ix = index()) {
    uint64_t h;
    return plain_hash(key, h) ? find_plain(*ix, table, key, h) : -1;
  }
  // Not dense: keys are held.
  for (size_t i = 0; i < table.size(); ++i) {
    const Value& held = table.pair_at(i).key;
    if (!held.is_method() && values_equal(held, key)) return long(i);
  }
  return -1;
}

long Table::find_method(std::string_view name, const size_t* hash) const {
  if (table.members() == 0) return -1;
  if (const Index* ix = index())
    return find_member(*ix, table, name, hash ? *hash : name_hash(name));
  // A list with members holds keys.
  for (size_t i = 0; i < table.size(); ++i) {
    const Value& held = table.pair_at(i).key;
    if (held.is_method() && *held.as_method()->name == name) return long(i);
  }
  return -1;
}

void Table::set(const Value& key, Value value) {
  const long p = find(key);
  if (p >= 0)
    table.value_at(size_t(p)) = std::move(value);
  else
    append(key, std::move(value));
}

void Table::add_indexed(Value value) {
  append(Value(static_cast<int64_t>(table.size())), std::move(value));
}

void Table::setMethod(const Text& name, Value value) {
  const long p = find_method(*name);
  if (p >= 0)
    table.value_at(size_t(p)) = std::move(value);
  else
    append(Value(make_shared_ref<Method>(name)), std::move(value));
}

const Value* Table::find_value(const Value& key) const {
  const long p = find(key);
  return p < 0 ? nullptr : &table.value_at(size_t(p));
}

const Value* Table::getMethod(std::string_view name) const {
  const long p = find_method(name);
  return p < 0 ? nullptr : &table.value_at(size_t(p));
}

const Value* Table::find_remembered(const Symbol& name) const {
  Memo& memo = memo_[name.hash % kMemoSlots];
  const long p = find_method(*name.text, &name.hash);
  if (p < 0) return nullptr;
  memo = Memo{&name, table.version(), size_t(p)};
  return &table.value_at(size_t(p));
}

std::optional<Value> Table::remove(const Value& key) {
  const long p = find(key);
  if (p < 0) return std::nullopt;
  Value v = std::move(table.value_at(size_t(p)));
  // The last plain entry of a dense list was never indexed; the members stay where they were.
  const bool keep =
      index_.version == table.version() && !index_.has_plain && size_t(p) + 1 == table.size();
  table.erase(table.begin() + p);
  if (keep) index_.version = table.version();
  return v;
}

}  // namespace tarnel
