// Plain values: what variable tables bind and tables hold. Copying a Value never copies
// a table or a text body.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/integer.h"

namespace tarnel {

// Texts are UTF-8, immutable while shared, and shared; lengths and indexes count code points.
// The string itself is made mutable, so that the one holder of a text may grow it in place
// (text_in_place).
using Text = std::shared_ptr<const std::string>;
inline Text make_text(std::string s) { return std::make_shared<std::string>(std::move(s)); }
inline Text make_text(std::string_view s) { return std::make_shared<std::string>(s); }
inline Text make_text(const char* s) { return std::make_shared<std::string>(s); }
// The string of a text that nothing else holds, to change in place; null while it is shared.
inline std::string* text_in_place(const Text& t) {
  return t.use_count() == 1 ? const_cast<std::string*>(t.get()) : nullptr;
}

struct Table;
struct Function;
struct BuiltInFunction;
struct Module;
struct Object;
struct Method;
using TableRef = std::shared_ptr<Table>;
using FunctionRef = std::shared_ptr<Function>;
using BuiltinRef = std::shared_ptr<BuiltInFunction>;
using ModuleRef = std::shared_ptr<Module>;
using ObjectRef = std::shared_ptr<Object>;
using MethodRef = std::shared_ptr<Method>;

class Value {
 public:
  // Order matches the variant below.
  enum class Kind : uint8_t { None, Int, Dec, Str, Table, Func, Builtin, Module, Object, Method };

  Value() = default;
  Value(Integer v) : v_(std::move(v)) {}      // NOLINT
  Value(int64_t v) : v_(Integer(v)) {}        // NOLINT
  Value(int v) : v_(Integer(int64_t(v))) {}   // NOLINT
  Value(double v) : v_(v) {}                  // NOLINT
  Value(Text v) : v_(std::move(v)) {}         // NOLINT
  Value(TableRef v) : v_(std::move(v)) {}     // NOLINT
  Value(FunctionRef v) : v_(std::move(v)) {}  // NOLINT
  Value(BuiltinRef v) : v_(std::move(v)) {}   // NOLINT
  Value(ModuleRef v) : v_(std::move(v)) {}    // NOLINT
  Value(ObjectRef v) : v_(std::move(v)) {}    // NOLINT
  Value(MethodRef v) : v_(std::move(v)) {}    // NOLINT
  static Value text(std::string s) { return Value(make_text(std::move(s))); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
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

  const Integer& as_int() const { return std::get<Integer>(v_); }
  double as_dec() const { return std::get<double>(v_); }
  const Text& as_text_ref() const { return std::get<Text>(v_); }
  const std::string& as_str() const { return *std::get<Text>(v_); }
  const TableRef& as_table() const { return std::get<TableRef>(v_); }
  const FunctionRef& as_func() const { return std::get<FunctionRef>(v_); }
  const BuiltinRef& as_builtin() const { return std::get<BuiltinRef>(v_); }
  const ModuleRef& as_module() const { return std::get<ModuleRef>(v_); }
  const ObjectRef& as_object() const { return std::get<ObjectRef>(v_); }
  const MethodRef& as_method() const { return std::get<MethodRef>(v_); }

  // Identity of a shared value (tables, functions, ...); null for numbers and texts.
  const void* identity() const;

 private:
  std::variant<std::monostate, Integer, double, Text, TableRef, FunctionRef, BuiltinRef, ModuleRef,
               ObjectRef, MethodRef>
      v_;
};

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
