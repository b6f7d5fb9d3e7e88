// Argument lists: split at the commas outside parentheses and calls, then evaluated in order.
#include "eval/evaluate.h"
#include "eval/internal.h"
#include "front/brackets.h"

namespace tarnel {

Result<std::vector<Token>> Evaluate::make_parameters(std::span<const Token> values) {
  std::vector<Token> result;
  CHECK(make_parameters(values, result));
  return result;
}

Status Evaluate::make_parameters(std::span<const Token> values, std::vector<Token>& result) {
  // Every splitting error is found before any argument runs.
  size_t pieces = 0;
  size_t begin = 0;
  TRY(size_t end, scan_brackets(values, 0, kArguments, log_, nullptr, [&](size_t comma) {
        ++pieces;
        begin = comma + 1;
        return ok_status();
      }));
  if (begin < end) ++pieces;

  result.reserve(pieces);
  auto evaluate_piece = [&](size_t end) -> Status {
    std::span<const Token> piece = values.subspan(begin, end - begin);
    TRY(Token v, evaluate_nested(piece, piece.front().pos));
    result.push_back(std::move(v));
    return ok_status();
  };
  begin = 0;
  CHECK(scan_brackets(values, 0, kArguments, log_, nullptr, [&](size_t comma) -> Status {
    CHECK(evaluate_piece(comma));
    begin = comma + 1;
    return ok_status();
  }));
  if (begin < values.size()) CHECK(evaluate_piece(values.size()));
  return ok_status();
}

}  // namespace tarnel
