// The evaluator of one expression's token run.
#pragma once

#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"
#include "core/value.h"
#include "front/token.h"

namespace tarnel {

class VarTable;

// What as_string gives: the expression text, or the one reference value the run denotes.
using Rendered = std::variant<std::string, Value>;

class Evaluate {
 public:
  // tokens is the run itself (not copied); vartable may be null for evaluators used to wrap
  // values only. fallback is where errors of a run without tokens are reported.
  Evaluate(std::span<const Token> tokens, VarTable* vartable, LogRef log,
           PosRef fallback = nullptr);

  Result<Rendered> as_string();
  Result<Token> start(const Rendered& rendered);
  // start(value, donteval=true): wraps a stored plain value without evaluating it.
  Result<Token> wrap(const Value& value);
  // Splits the run at top-level commas and evaluates each argument.
  Result<std::vector<Token>> make_parameters();

 private:
  struct Impl;
  friend struct Impl;
  std::span<const Token> tokens_;
  VarTable* vartable_;
  LogRef log_;
  PosRef fallback_;
  size_t idx_ = 0;
};

// as_string then start: the value token of a whole run.
Result<Token> evaluate_run(std::span<const Token> tokens, VarTable* vartable, const LogRef& log,
                           const PosRef& fallback = nullptr);

}  // namespace tarnel
