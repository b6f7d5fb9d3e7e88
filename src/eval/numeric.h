// The shortest way through the commonest runs: numbers, names of numbers and the operators on
// them, computed in machine words. Anything it is not sure of (texts, integers beyond a word,
// overflow, division by zero, syntax it does not accept, ...) it declines, and the run goes the
// general way, which gives the same values where both apply.
#pragma once

#include <span>

#include "base/value.h"
#include "front/token.h"

namespace tarnel {
class VarTable;
}

namespace tarnel::eval {

// The value of the run, when the short way can give it; false leaves out unchanged.
bool numeric_value(std::span<const Token> run, const VarTable* vars, Value& out);
// The value of `name op run` (a compound assignment), without writing that run out.
bool numeric_value(const Token& name, char op, std::span<const Token> run, const VarTable* vars,
                   Value& out);

}  // namespace tarnel::eval
