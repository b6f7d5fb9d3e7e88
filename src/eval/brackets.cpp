/*
 * Indexes a token run in two passes: forward to pair brackets, backward to find the next bar and
 * newline. An entry left at kNone has no match, and make_table_access then falls back on
 * scan_brackets.
 */
#include "front/brackets.h"

#include <cstdint>

#include "eval/internal.h"

namespace tarnel::eval {

Brackets::Brackets(std::span<const Token> tokens)
    : base_(tokens.data()),
      size_(tokens.size()),
      close_(tokens.size(), kNone),
      brace_close_(tokens.size(), kNone),
      next_bar_(tokens.size() + 1, kNone),
      next_newline_(tokens.size() + 1, kNone) {
  std::vector<uint32_t> open, braces;
  for (size_t i = 0; i < size_; ++i) {
    const char c = op_char(tokens[i]);
    if (c == '(' || c == '[' || c == '{') {
      open.push_back(uint32_t(i));
      if (c == '{') braces.push_back(uint32_t(i));
    } else if (c == ')' || c == ']' || c == '}') {
      // Braces pair apart from other brackets: in { ( } brace_close_[0] becomes 2 while close_[0]
      // stays kNone.
      if (c == '}' && !braces.empty()) {
        brace_close_[braces.back()] = uint32_t(i);
        braces.pop_back();
      }
      if (!open.empty() && closing_of(op_char(tokens[open.back()])) == c) {
        close_[open.back()] = uint32_t(i);
        open.pop_back();
      } else {
        // Every scan from a bracket still open fails here; those after it start afresh.
        open.clear();
      }
    }
  }
  // Runs backward so each position can take its successor's answer; the extra last entry stays
  // kNone to end the chain.
  for (size_t i = size_; i-- > 0;) {
    next_bar_[i] = op_char(tokens[i]) == '|' ? uint32_t(i) : next_bar_[i + 1];
    next_newline_[i] = tokens[i].is(TokType::Newline) ? uint32_t(i) : next_newline_[i + 1];
  }
}

}  // namespace tarnel::eval
