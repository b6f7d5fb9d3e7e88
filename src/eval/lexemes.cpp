/*
 * Translates operator tokens into the lexemes of the expression text's grammar, and comparison
 * tokens into their written form as well. Both comparison functions pick their row from one table
 * through comparison_of, so the lexeme and the written word stay in step.
 */
#include "eval/lexemes.h"

#include <array>

#include "front/keywords.h"

namespace tarnel::eval {

namespace {

// A row is found by the numeric value of its Comparison, so reordering that enum alone would
// silently swap operators.
struct ComparisonForm {
  LexemeKind lexeme;
  std::string_view written;  // in the expression text
};

// By Comparison, in its order.
constexpr std::array<ComparisonForm, 9> kComparisonForms = {{
    {LexemeKind::Eq, "=="},
    {LexemeKind::Ne, "!="},
    {LexemeKind::Gt, ">"},
    {LexemeKind::Lt, "<"},
    {LexemeKind::Ge, ">="},
    {LexemeKind::Le, "<="},
    {LexemeKind::Or, "or"},
    {LexemeKind::And, "and"},
    {LexemeKind::Not, "not"},
}};

}  // namespace

LexemeKind operator_lexeme(char c) {
  switch (c) {
    case '+':
      return LexemeKind::Plus;
    case '-':
      return LexemeKind::Minus;
    case '*':
      return LexemeKind::Star;
    case '/':
      return LexemeKind::Slash;
    case ',':
      return LexemeKind::Comma;
    case '(':
      return LexemeKind::LParen;
    case ')':
      return LexemeKind::RParen;
    default:
      return LexemeKind::End;
  }
}

LexemeKind comparison_lexeme(std::string_view op) {
  const std::optional<Comparison> c = comparison_of(op);
  return c ? kComparisonForms[static_cast<size_t>(*c)].lexeme : LexemeKind::End;
}

void append_comparison(std::string& out, std::string_view op) {
  out += ' ';
  const std::optional<Comparison> c = comparison_of(op);
  // Text that is no known operator is copied unchanged, where comparison_lexeme gives End.
  out += c ? kComparisonForms[static_cast<size_t>(*c)].written : op;
}

}  // namespace tarnel::eval
