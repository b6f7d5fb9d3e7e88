// The word lists the lexer reads to tell "key" from "id" and "comp_op" from "op".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/value.h"

namespace tarnel {

// "if", "else", "loop", "stop", "skip", "func", "give", "load", in this order.
extern const std::array<Text, 8> RESERVED_KEYWORDS;
// "==", "!=", ">", "<", ">=", "<=", "||", "&&", "!", in this order.
extern const std::array<Text, 9> COMPARISON_OPERATORS;

// The members of COMPARISON_OPERATORS, in its order.
enum class Comparison : uint8_t { Eq, Ne, Gt, Lt, Ge, Le, Or, And, Not };
// Which member of COMPARISON_OPERATORS run is; nullopt for a non-member.
std::optional<Comparison> comparison_of(std::string_view run);

// The list's own text for a member, so tokens share it; null for a non-member.
const Text* find_keyword(std::string_view word);
const Text* find_comparison_operator(std::string_view run);

}  // namespace tarnel
