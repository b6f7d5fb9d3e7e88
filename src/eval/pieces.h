// The pieces an expression is read in by the expression text's grammar, whether from a text,
// a token run or a plan, and the operator tokens each piece comes from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel::eval {

enum class PieceKind : uint8_t {
  End,
  Int,
  Float,
  Str,
  Word,
  Not,
  And,
  Or,
  Plus,
  Minus,
  Star,
  Slash,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Comma,
  LParen,
  RParen,
  Slot,  // a plan's piece whose value is known only when the plan runs
};

inline bool is_comparison(PieceKind k) { return k >= PieceKind::Eq && k <= PieceKind::Ge; }

// The piece of a one-character operator: + - * / , ( ); End for any other character.
PieceKind operator_piece(char c);
// The piece of a "comp_op" token's text; End when it is no comparison operator.
PieceKind comparison_piece(std::string_view op);
// A "comp_op" token as the expression text writes it: the logical ones as the words or, and,
// not; the comparisons as they stand. After a blank, as every piece of the text.
void append_comparison(std::string& out, std::string_view op);

}  // namespace tarnel::eval
