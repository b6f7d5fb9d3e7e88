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
  InlineList<size_t, 8> commas;
  TRY(const size_t end, scan_brackets(values, 0, kArguments, log_, nullptr, [&](size_t comma) {
        commas.push_back(comma);
        return ok_status();
      }));
  const size_t last = commas.empty() ? 0 : commas.back() + 1;
  result.reserve(commas.size() + (last < end ? 1 : 0));
  size_t begin = 0;
  auto evaluate_piece = [&](size_t piece_end) -> Status {
    std::span<const Token> piece = values.subspan(begin, piece_end - begin);
    TRY(Token v, evaluate_nested(piece, piece.front().pos));
    result.push_back(std::move(v));
    begin = piece_end + 1;
    return ok_status();
  };
  for (size_t i = 0; i < commas.size(); ++i) CHECK(evaluate_piece(commas[i]));
  if (begin < end) CHECK(evaluate_piece(end));
  return ok_status();
}

}  // namespace tarnel
