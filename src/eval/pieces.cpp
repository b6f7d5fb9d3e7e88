/*
 * Turns operator characters and comparison tokens into grammar pieces, and writes comparison
 * tokens back as expression text. Both comparison functions index one table by what comparison_of
 * finds, so reading and writing stay in step.
 */
#include "eval/pieces.h"

#include <array>

#include "front/keywords.h"

namespace tarnel::eval {

namespace {

struct ComparisonForm {
  PieceKind piece;
  std::string_view written;  // in the expression text
};

// By Comparison, in its order.
constexpr std::array<ComparisonForm, 9> kComparisonForms = {{
    {PieceKind::Eq, "=="},
    {PieceKind::Ne, "!="},
    {PieceKind::Gt, ">"},
    {PieceKind::Lt, "<"},
    {PieceKind::Ge, ">="},
    {PieceKind::Le, "<="},
    {PieceKind::Or, "or"},
    {PieceKind::And, "and"},
    {PieceKind::Not, "not"},
}};

}  // namespace

PieceKind operator_piece(char c) {
  switch (c) {
    case '+':
      return PieceKind::Plus;
    case '-':
      return PieceKind::Minus;
    case '*':
      return PieceKind::Star;
    case '/':
      return PieceKind::Slash;
    case ',':
      return PieceKind::Comma;
    case '(':
      return PieceKind::LParen;
    case ')':
      return PieceKind::RParen;
    default:
      return PieceKind::End;
  }
}

PieceKind comparison_piece(std::string_view op) {
  const std::optional<Comparison> c = comparison_of(op);
  // A cast between the enums would not do: PieceKind has Lt before Gt, the table Gt before Lt. The
  // index is unchecked, so a new Comparison needs its row at the matching position.
  return c ? kComparisonForms[static_cast<size_t>(*c)].piece : PieceKind::End;
}

void append_comparison(std::string& out, std::string_view op) {
  out += ' ';
  const std::optional<Comparison> c = comparison_of(op);
  // Text that comparison_of does not recognise is appended unchanged, where comparison_piece gives
  // End for it.
  out += c ? kComparisonForms[static_cast<size_t>(*c)].written : op;
}

}  // namespace tarnel::eval
