// What statements need of the expression evaluator. The evaluator sits above the statements
// (its calls run them), so it fills this in at start-up instead of being included here.
#pragma once

#include <new>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "front/ast.h"
#include "front/token.h"

namespace tarnel {

class VarTable;

// What rendering a run gives: the expression text, or the one reference value it denotes.
using Rendered = std::variant<std::string, Value>;

// The argument values of a call statement, each with the position its value token would have.
// A value is read where it stands (a binding, a token) or made in own; nothing changes the
// variable table while the call uses them.
struct ArgumentValues {
  static constexpr size_t kMost = 4;
  ArgumentValues() = default;
  ArgumentValues(const ArgumentValues&) = delete;
  ArgumentValues& operator=(const ArgumentValues&) = delete;
  ~ArgumentValues() {
    // Most calls make none: only their bits are visited.
    for (unsigned left = made_; left; left &= left - 1)
      slot(static_cast<size_t>(__builtin_ctz(left)))->~Value();
  }

  // The value made for argument i (a computed number, a decoded literal), none until then.
  Value& own(size_t i) {
    if (!(made_ & (1u << i))) {
      new (own_[i]) Value();
      made_ |= 1u << i;
    }
    return *slot(i);
  }
  std::span<const Value* const> value_span() const { return {values, size}; }
  std::span<const PosRef* const> position_span() const { return {positions, size}; }

  // Only the first size entries are set, and only they are read.
  const Value* values[kMost];
  const PosRef* positions[kMost];
  size_t size = 0;

 private:
  // Most arguments are read where they stand: the values made are made on demand.
  Value* slot(size_t i) { return std::launder(reinterpret_cast<Value*>(own_[i])); }
  alignas(Value) unsigned char own_[kMost][sizeof(Value)];
  unsigned made_ = 0;
};

// A node's run keeps the plan the evaluator compiles for it at its second evaluation.
struct Evaluator {
  // The value token of a whole run; fallback is where a run without tokens reports.
  Result<Token> (*value)(const Run& run, VarTable& vars, const LogRef& log,
                         const PosRef& fallback) = nullptr;
  // The value token of a run put into out, which is empty until then (a give of one value).
  Status (*give)(const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback,
                 std::optional<Token>& out) = nullptr;
  // The same for a caller that keeps only a number or a text: such a value goes to value, any
  // other token to out (both empty until then).
  Status (*give_value)(const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback,
                       Value& value, std::optional<Token>& out) = nullptr;
  // The same value where no position is wanted with it (assignments, conditions).
  Result<Value> (*plain_value)(const Run& run, VarTable& vars, const LogRef& log,
                               const PosRef& fallback) = nullptr;
  // The truth of a run that its plan computes from names and numbers alone, or of a name bound
  // to a number, read where they are bound: 1 or 0; -1, having done nothing, for any other run
  // (plain_value then decides).
  int (*truth)(const Run& run, const VarTable& vars) = nullptr;
  // A loop's count that sums counts and numbers by its plan (|len t| - 1): its number, and
  // true; false, having only read names and tables, for any other run (value then decides).
  bool (*count)(const Run& run, const VarTable& vars, Value& out) = nullptr;
  // An assignment `name = run` (op '=') or `name op= run` whose run's plan computes a number
  // from names and numbers alone, or (op '=') reads one access chain to a number or text or is
  // one built-in call that runs on its argument values, or (a compound) joins texts by +: the
  // value bound to the name, and true; false, having done nothing but read names and tables
  // (and set display names that the long way sets again), for any other (plain_value or
  // compound then decide).
  bool (*store)(const Token& name, char op, const Run& run, VarTable& vars) = nullptr;
  // An assignment `name = run` whose run has user_call set: the value bound.
  Status (*assign_call)(const Token& name, const Run& run, VarTable& vars,
                        const LogRef& log) = nullptr;
  // The value of `name op run`, the run unbracketed (a compound assignment). stored is set
  // when the name's own binding already holds it, changed in place.
  Result<Value> (*compound)(const Token& name, char op, const Run& run, VarTable& vars,
                            const LogRef& log, const PosRef& fallback, bool& stored) = nullptr;
  // The rendering of a member chain run: its text, or the value it leads to.
  Result<Rendered> (*resolve)(std::span<const Token> run, VarTable& vars, const LogRef& log,
                              const PosRef& fallback) = nullptr;
  // The run split at its top-level commas, each argument evaluated and appended to out.
  Status (*arguments)(const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback,
                      std::vector<Token>& out) = nullptr;
  // The same as values, when every argument is a number, a text, a name, names and numbers, or
  // an access chain of such indexes that ends at a number or text (so that evaluating them only
  // reads names and tables); false, having done nothing else, otherwise.
  bool (*argument_values)(const Run& run, VarTable& vars, ArgumentValues& out) = nullptr;
  // Off only in the reference build that the tests compare the interpreter with: every run
  // then goes the general way.
  bool plans = true;
};

// Constant-initialized, so that reaching it needs no guard of a first use.
extern constinit Evaluator the_evaluator;
inline Evaluator& evaluator() { return the_evaluator; }

}  // namespace tarnel
