// Plain values: what variable tables bind and tables hold. Copying a Value never copies
// a table or a text body.
#pragma once

#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/integer.h"
#include "base/ref.h"

namespace tarnel {

// Texts are UTF-8, immutable while shared, and shared; lengths and indexes count code points.
// The string itself is made mutable, so that the one holder of a text may grow it in place
// (text_in_place). A text is one pointer to its string and count, made in one allocation.
struct TextBody : RefCounted {
  template <class... A>
  explicit TextBody(A&&... a) : str(std::forward<A>(a)...) {}
  std::string str;
};

class Text {
 public:
  Text() = default;
  Text(std::nullptr_t) {}  // NOLINT
  // The text of what constructs a std::string.
  template <class... A>
  static Text of(A&&... a) {
    Text t;
    t.r_ = Ref<TextBody>(new TextBody(std::forward<A>(a)...));
    return t;
  }

  const std::string* get() const { return r_ ? &r_->str : nullptr; }
  const std::string& operator*() const { return r_->str; }
  const std::string* operator->() const { return &r_->str; }
  explicit operator bool() const { return bool(r_); }
  uint32_t use_count() const { return r_.use_count(); }
  void reset() { r_.reset(); }
  friend bool operator==(const Text& a, const Text& b) { return a.r_ == b.r_; }
  friend bool operator==(const Text& a, std::nullptr_t) { return !a.r_; }

 private:
  friend std::string* text_in_place(const Text& t);
  Ref<TextBody> r_;
};
static_assert(sizeof(Text) == sizeof(void*));

inline Text make_text(std::string s) { return Text::of(std::move(s)); }
inline Text make_text(std::string_view s) { return Text::of(s); }
inline Text make_text(const char* s) { return Text::of(s); }
// The string of a text that nothing else holds, to change in place; null while it is shared.
inline std::string* text_in_place(const Text& t) {
  return t.use_count() == 1 ? &t.r_->str : nullptr;
}

struct Table;
struct Function;
struct BuiltInFunction;
struct Module;
struct Object;
struct Method;
// Everything a value holds lives on the interpreter's thread alone: the counts are not atomic.
using TableRef = SharedRef<Table>;
using FunctionRef = SharedRef<Function>;
using BuiltinRef = SharedRef<BuiltInFunction>;
using ModuleRef = SharedRef<Module>;
using ObjectRef = SharedRef<Object>;
using MethodRef = SharedRef<Method>;

class Value {
 public:
  enum class Kind : uint8_t { None, Int, Dec, Str, Table, Func, Builtin, Module, Object, Method };

  Value() {}
  Value(Integer v) : kind_(Kind::Int) {  // NOLINT
    if (v.is_small()) {
      u_.small = v.small_;
    } else {
      new (&u_.big) Ref<const BigDigits>(std::move(v.big_));
      counted_ = true;
    }
  }
  Value(int64_t v) : kind_(Kind::Int) { u_.small = v; }                                    // NOLINT
  Value(int v) : kind_(Kind::Int) { u_.small = v; }                                        // NOLINT
  Value(double v) : kind_(Kind::Dec) { u_.d = v; }                                         // NOLINT
  Value(Text v) : kind_(Kind::Str), counted_(true) { new (&u_.text) Text(std::move(v)); }  // NOLINT
  Value(TableRef v) : kind_(Kind::Table), counted_(true) {                                 // NOLINT
    new (&u_.table) TableRef(std::move(v));
  }
  Value(FunctionRef v) : kind_(Kind::Func), counted_(true) {  // NOLINT
    new (&u_.func) FunctionRef(std::move(v));
  }
  Value(BuiltinRef v) : kind_(Kind::Builtin), counted_(true) {  // NOLINT
    new (&u_.builtin) BuiltinRef(std::move(v));
  }
  Value(ModuleRef v) : kind_(Kind::Module), counted_(true) {  // NOLINT
    new (&u_.module) ModuleRef(std::move(v));
  }
  Value(ObjectRef v) : kind_(Kind::Object), counted_(true) {  // NOLINT
    new (&u_.object) ObjectRef(std::move(v));
  }
  Value(MethodRef v) : kind_(Kind::Method), counted_(true) {  // NOLINT
    new (&u_.method) MethodRef(std::move(v));
  }
  static Value text(std::string s) { return Value(make_text(std::move(s))); }

  // Numbers are copied as they stand, without the dispatch a variant of them all would take.
  Value(const Value& o) : kind_(o.kind_), counted_(o.counted_) {
    if (!o.counted_)
      u_.bits = o.u_.bits;
    else
      copy_from(o);
  }
  Value(Value&& o) noexcept : u_(Storage::Unset{}) {
    // The members are moved by taking their words as they stand: two loads, not one a field.
    __builtin_memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(Value));
    o.kind_ = Kind::None;
    o.counted_ = false;
  }
  ~Value() {
    if (counted_) destroy();
  }
  [[gnu::always_inline]] Value& operator=(const Value& o) {
    if (!counted_ && !o.counted_) {
      kind_ = o.kind_;
      u_.bits = o.u_.bits;
      return *this;
    }
    return assign_counted(o);
  }
  Value& operator=(Value&& o) noexcept {
    if (this == &o) return *this;
    Value held(std::move(*this));  // released after taking o, which it may hold
    __builtin_memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(Value));
    o.forget();
    return *this;
  }

  // A text over a text: the two counts changed in line, without the copy and release a
  // general assignment calls for. Both values must be texts.
  void assign_text(const Value& o) { u_.text = o.u_.text; }

  Kind kind() const { return kind_; }
  bool is_none() const { return kind() == Kind::None; }
  bool is_int() const { return kind() == Kind::Int; }
  bool is_dec() const { return kind() == Kind::Dec; }
  bool is_number() const { return is_int() || is_dec(); }
  bool is_str() const { return kind() == Kind::Str; }
  bool is_table() const { return kind() == Kind::Table; }
  bool is_func() const { return kind() == Kind::Func; }
  bool is_builtin() const { return kind() == Kind::Builtin; }
  bool is_module() const { return kind() == Kind::Module; }
  bool is_object() const { return kind() == Kind::Object; }
  bool is_method() const { return kind() == Kind::Method; }
  // Table, Function, BuiltInFunction, Module or Object: values with no text form.
  bool is_reference() const { return kind() >= Kind::Table && kind() <= Kind::Object; }

  // An integer beyond a machine word shares its digits with the Integer made here.
  Integer as_int() const {
    checked(Kind::Int);
    if (!counted_) return Integer(u_.small);
    Integer i;
    i.big_ = u_.big;
    return i;
  }
  // An integer within a machine word, into out; false for any other value.
  bool small_int(int64_t& out) const {
    // The kind and the count side by side, read and compared as one half-word.
    static_assert(offsetof(Value, counted_) == offsetof(Value, kind_) + 1);
    uint16_t tag;
    __builtin_memcpy(&tag, reinterpret_cast<const unsigned char*>(this) + offsetof(Value, kind_),
                     sizeof tag);
    if (tag != kSmallIntTag) return false;
    out = u_.small;
    return true;
  }
  double as_dec() const { return checked(Kind::Dec).u_.d; }
  const Text& as_text_ref() const { return checked(Kind::Str).u_.text; }
  const std::string& as_str() const { return *as_text_ref(); }
  const TableRef& as_table() const { return checked(Kind::Table).u_.table; }
  const FunctionRef& as_func() const { return checked(Kind::Func).u_.func; }
  const BuiltinRef& as_builtin() const { return checked(Kind::Builtin).u_.builtin; }
  const ModuleRef& as_module() const { return checked(Kind::Module).u_.module; }
  const ObjectRef& as_object() const { return checked(Kind::Object).u_.object; }
  const MethodRef& as_method() const { return checked(Kind::Method).u_.method; }

  // Identity of a shared value (tables, functions, ...); null for numbers and texts.
  const void* identity() const;

 private:
  const Value& checked(Kind k) const {
    if (kind_ != k) wrong_kind();
    return *this;
  }
  [[noreturn]] static void wrong_kind();
  // None, its kind and count cleared by one store: a value moved from keeps its word.
  void forget() {
    static_assert(offsetof(Value, counted_) == offsetof(Value, kind_) + 1);
    const uint16_t none = 0;
    __builtin_memcpy(reinterpret_cast<unsigned char*>(this) + offsetof(Value, kind_), &none,
                     sizeof none);
  }
  void copy_from(const Value& o);
  void destroy();
  // A copy assignment where either value is counted: out of line, so that the assignment of
  // one number over another stays in line.
  Value& assign_counted(const Value& o);

  // Every member is one word that a move may take as it is: a number, or a counted pointer.
  union Storage {
    Storage() : bits(0) {}
    // Left as it is, for a move that takes the word over it at once.
    struct Unset {};
    explicit Storage(Unset) {}
    explicit Storage(uint64_t word) : bits(word) {}
    ~Storage() {}
    uint64_t bits;
    int64_t small;
    double d;
    Ref<const BigDigits> big;
    Text text;
    TableRef table;
    FunctionRef func;
    BuiltinRef builtin;
    ModuleRef module;
    ObjectRef object;
    MethodRef method;
  } u_;
  Kind kind_ = Kind::None;
  // u_ holds a counted pointer (a text, a shared value or an integer's digits); None, a
  // decimal and an integer within a machine word copy as the words they are.
  bool counted_ = false;
  // kind_ and counted_ of an integer within a machine word, read as one half-word.
  static constexpr uint16_t kSmallIntTag = std::endian::native == std::endian::little
                                               ? static_cast<uint16_t>(Kind::Int)
                                               : static_cast<uint16_t>(uint16_t(Kind::Int) << 8);
};
static_assert(sizeof(Value) == 2 * sizeof(uint64_t));

// The language's value equality: numbers by value across kinds (NaN equals nothing), texts by
// characters, a text never equals a number, shared values only themselves.
bool values_equal(const Value& a, const Value& b);

// Number display text: integers in full, decimals in the shortest round-trip form laid out as
// the language shows them (2.0, 1e+16, 1.5e-07, inf, -inf, nan, -0.0).
std::string format_double(double d);
std::string format_number(const Value& number);
void append_double(std::string& out, double d);
void append_number(std::string& out, const Value& number);

// A text quoted the way a table's display text shows it: '...' with ' written as \'.
std::string quote_text(std::string_view s);

// Host values wrapped by Object: sockets, byte strings, windows, constants.
struct HostValue {
  virtual ~HostValue() = default;
};

}  // namespace tarnel
