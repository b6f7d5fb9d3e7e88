// The expression text: the small language that a rendered token run is written in. Numbers,
// quoted texts, operators, parentheses and the words or, and, not; no names and no state.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/integer.h"

namespace tarnel {
struct Token;
class VarTable;
}  // namespace tarnel

namespace tarnel::exprtext {

struct XValue;
using Sequence = std::vector<XValue>;
using SequenceRef = std::shared_ptr<const Sequence>;

// One value of the expression text: bool, int, float, str or tuple.
struct XValue {
  enum class Kind : uint8_t { Bool, Int, Float, Str, Tuple };

  XValue() = default;
  explicit XValue(bool b) : v(b) {}
  explicit XValue(Integer i) : v(std::move(i)) {}
  explicit XValue(double d) : v(d) {}
  explicit XValue(std::string s) : v(std::move(s)) {}
  explicit XValue(SequenceRef t) : v(std::move(t)) {}

  Kind kind() const { return static_cast<Kind>(v.index()); }
  bool as_bool() const { return std::get<bool>(v); }
  const Integer& as_int() const { return std::get<Integer>(v); }
  double as_float() const { return std::get<double>(v); }
  const std::string& as_str() const { return std::get<std::string>(v); }
  std::string& as_str() { return std::get<std::string>(v); }
  const Sequence& as_tuple() const { return *std::get<SequenceRef>(v); }

  std::variant<bool, Integer, double, std::string, SequenceRef> v{false};
};

// The kind names that failure descriptions use: "bool", "int", "float", "str", "tuple".
const char* kind_name(XValue::Kind k);
bool truthy(const XValue& v);

struct TextOutcome {
  enum class Kind : uint8_t { Value, Syntax, Failure };
  Kind kind = Kind::Syntax;
  XValue value;             // Kind::Value
  std::string description;  // Kind::Failure
};

// Evaluates one expression text. A text that is not one expression of the grammar is a syntax
// failure, whatever a well-formed part of it would have computed.
TextOutcome evaluate(std::string_view text);

// The same evaluation straight from a token run whose tokens all have plain pieces (numbers,
// texts, names of numbers and texts or of nothing, operators); nullopt when the run holds a
// token that only the rendering handles (a table, a call, an access, a keyword, ...).
std::optional<TextOutcome> evaluate_tokens(std::span<const Token> run, const VarTable* vars);

}  // namespace tarnel::exprtext
