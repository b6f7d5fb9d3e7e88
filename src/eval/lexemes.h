// The lexemes an expression is read in by the expression text's grammar, whether from a text,
// a token run or a plan, and the operator tokens each lexeme comes from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel::eval {

enum class LexemeKind : uint8_t {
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
  Slot,  // a plan's slot, whose value is known only when the plan runs
};

inline bool is_comparison(LexemeKind k) { return k >= LexemeKind::Eq && k <= LexemeKind::Ge; }

// The lexeme of a one-character operator: + - * / , ( ); End for any other character.
LexemeKind operator_lexeme(char c);
// The lexeme of a "comp_op" token's text; End when it is no comparison operator.
LexemeKind comparison_lexeme(std::string_view op);
// A "comp_op" token as the expression text writes it: the logical ones as the words or, and,
// not; the comparisons as they stand. After a blank, as every lexeme of the text.
void append_comparison(std::string& out, std::string_view op);

}  // namespace tarnel::eval
