// Argument checks shared by the built-ins: each message shape is formed here once.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "front/token.h"

namespace tarnel {

// Tails that follow "operand type for " + name.
inline constexpr std::string_view kMustBeNumber = " must be a number";
inline constexpr std::string_view kMustBeString = " must be a string";
inline constexpr std::string_view kMustBeTable = " must be a table";
inline constexpr std::string_view kMustBeFunction = " must be a function";
inline constexpr std::string_view kMustBeInteger = " must be a integer";
inline constexpr std::string_view kMustBeStringOrNumber = " must be a string or number";

// " argument #n" + tail, as in " argument #2 must be a table".
std::string nth_argument(int n, std::string_view tail);
// " argument" + tail, for built-ins that check one argument only.
std::string lone_argument(std::string_view tail);

// The tail of a check on one argument, written out only when the check fails: " argument #n"
// + tail, or " argument" + tail for n = 0.
struct ArgTail {
  int n;
  std::string_view tail;
  std::string text() const { return n ? nth_argument(n, tail) : lone_argument(tail); }
};
inline ArgTail arg_tail(int n, std::string_view tail) { return ArgTail{n, tail}; }
inline ArgTail lone_tail(std::string_view tail) { return ArgTail{0, tail}; }

// "operand type for " + name + tail.
std::string operand_message(std::string_view name, std::string_view tail);
Failure operand_error(const LogRef& log, std::string_view name, std::string_view tail,
                      const PosRef& at);
// "all operand types for " + name + " must be a string".
Failure all_operands_error(const LogRef& log, std::string_view name, const PosRef& at);

// Records "operand type for " + name + tail at `at` unless the token has the given type.
Status expect_type(const Token& token, TokType type, const LogRef& log, std::string_view name,
                   std::string_view tail, const PosRef& at);

// The same with an argument's tail.
Failure operand_error(const LogRef& log, std::string_view name, ArgTail tail, const PosRef& at);
inline Status expect_type(const Token& token, TokType type, const LogRef& log,
                          std::string_view name, ArgTail tail, const PosRef& at) {
  if (token.type == type) return ok_status();
  return operand_error(log, name, tail, at);
}

inline bool is_integer(const Token& t) { return t.type == TokType::Num && t.value.is_int(); }

}  // namespace tarnel
