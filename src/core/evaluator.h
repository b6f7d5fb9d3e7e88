// What statements need of the expression evaluator. The evaluator sits above the statements
// (its calls run them), so it fills this in at start-up instead of being included here.
#pragma once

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

// A node's run keeps the plan the evaluator compiles for it at its second evaluation.
struct Evaluator {
  // The value token of a whole run; fallback is where a run without tokens reports.
  Result<Token> (*value)(const Run& run, VarTable& vars, const LogRef& log,
                         const PosRef& fallback) = nullptr;
  // The same value where no position is wanted with it (assignments, conditions).
  Result<Value> (*plain_value)(const Run& run, VarTable& vars, const LogRef& log,
                               const PosRef& fallback) = nullptr;
  // The value of `name op run`, the run unbracketed (a compound assignment).
  Result<Value> (*compound)(const Token& name, char op, const Run& run, VarTable& vars,
                            const LogRef& log, const PosRef& fallback) = nullptr;
  // The rendering of a member chain run: its text, or the value it leads to.
  Result<Rendered> (*resolve)(std::span<const Token> run, VarTable& vars, const LogRef& log,
                              const PosRef& fallback) = nullptr;
  // The run split at its top-level commas, each argument evaluated and appended to out.
  Status (*arguments)(const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback,
                      std::vector<Token>& out) = nullptr;
  // Off only in the reference build that the tests compare the interpreter with: every run
  // then goes the general way.
  bool plans = true;
};

// Constant-initialized, so that reaching it needs no guard of a first use.
extern constinit Evaluator the_evaluator;
inline Evaluator& evaluator() { return the_evaluator; }

}  // namespace tarnel
