/*
 * Words the failures of argument checks and hands them to fail with the log and position. Pieces
 * are joined with no separator, so a tail brings its own leading space: "abs" with kMustBeNumber
 * gives "operand type for abs must be a number".
 */
#include "builtins/args.h"

namespace tarnel {

std::string nth_argument(int n, std::string_view tail) {
  std::string out = " argument #" + std::to_string(n);
  out += tail;
  return out;
}

std::string lone_argument(std::string_view tail) {
  std::string out = " argument";
  out += tail;
  return out;
}

std::string operand_message(std::string_view name, std::string_view tail) {
  std::string out = "operand type for ";
  out += name;
  out += tail;
  return out;
}

Failure operand_error(const LogRef& log, std::string_view name, std::string_view tail,
                      const PosRef& at) {
  return fail(log, operand_message(name, tail), at);
}

// The tail becomes a string only here, after a check has failed, so a passing check allocates
// nothing.
Failure operand_error(const LogRef& log, std::string_view name, ArgTail tail, const PosRef& at) {
  return fail(log, operand_message(name, tail.text()), at);
}

Failure all_operands_error(const LogRef& log, std::string_view name, const PosRef& at) {
  std::string msg = "all operand types for ";
  msg += name;
  msg += kMustBeString;
  return fail(log, std::move(msg), at);
}

// The position is the caller's choice, not token.pos: math's two-number members report a wrong
// second argument at the first.
Status expect_type(const Token& token, TokType type, const LogRef& log, std::string_view name,
                   std::string_view tail, const PosRef& at) {
  if (token.type == type) return ok_status();
  return operand_error(log, name, tail, at);
}

}  // namespace tarnel
