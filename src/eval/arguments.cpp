// Argument lists: split at the commas outside parentheses and calls, then evaluated in order.
#include "eval/evaluate.h"
#include "eval/internal.h"

namespace tarnel {

Result<std::vector<Token>> Evaluate::make_parameters(std::span<const Token> values) {
  // Every splitting error is found before any argument runs.
  size_t parens = 0;
  size_t bars = 0;
  const Token* last_bar = nullptr;
  bool piece_empty = true;
  size_t pieces = 0;
  for (const Token& t : values) {
    const char op = eval::op_char(t);
    if (op == '(') {
      ++parens;
    } else if (op == ')') {
      if (parens == 0) return fail(log_, "unmatched ')'", t.pos);
      --parens;
    } else if (op == '|') {
      ++bars;
      last_bar = &t;
    }
    if (op == ',' && parens == 0 && bars % 2 == 0) {
      if (piece_empty) return fail(log_, "invalid function arguments syntax", t.pos);
      ++pieces;
      piece_empty = true;
    } else {
      piece_empty = false;
    }
  }
  if (parens > 0) {
    // The most recent "(" still open: walk back over the balanced pairs.
    size_t closes = 0;
    for (size_t i = values.size(); i-- > 0;) {
      if (values[i].is(TokType::Op, ")")) {
        ++closes;
      } else if (values[i].is(TokType::Op, "(")) {
        if (closes == 0) return fail(log_, "'(' never closed", values[i].pos);
        --closes;
      }
    }
  }
  if (bars % 2 == 1) return fail(log_, "'|' never closed", last_bar->pos);
  if (!piece_empty) ++pieces;

  std::vector<Token> result;
  result.reserve(pieces);
  size_t begin = 0;
  parens = 0;
  bars = 0;
  auto evaluate_piece = [&](size_t end) -> Status {
    std::span<const Token> piece = values.subspan(begin, end - begin);
    TRY(Token v, evaluate_nested(piece, piece.front().pos));
    result.push_back(std::move(v));
    return ok_status();
  };
  for (size_t i = 0; i < values.size(); ++i) {
    const char op = eval::op_char(values[i]);
    if (op == '(')
      ++parens;
    else if (op == ')')
      --parens;
    else if (op == '|')
      ++bars;
    if (op == ',' && parens == 0 && bars % 2 == 0) {
      CHECK(evaluate_piece(i));
      begin = i + 1;
    }
  }
  if (begin < values.size()) CHECK(evaluate_piece(values.size()));
  return result;
}

}  // namespace tarnel
