// A lexed source as statements are parsed from it: one token list that never changes, shared
// by every body cut from it, with where each of its parentheses closes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "front/token.h"

namespace tarnel {

struct Source {
  explicit Source(TokenList tokens);

  // The index of the ")" that closes the "(" or "$(" at i, kUnclosed when none does. Both
  // open, and a ")" closes the innermost of them: the rule that ends a body, so that a body's
  // end is found once for the whole list instead of by a walk at every level of nesting.
  size_t closing(size_t i) const { return closes_[i]; }
  static constexpr size_t kUnclosed = UINT32_MAX;

  const TokenList tokens;

 private:
  // No list comes near 2^32 tokens: each takes more than a hundred bytes.
  std::vector<uint32_t> closes_;
};
using SourceRef = std::shared_ptr<const Source>;

inline SourceRef make_source(TokenList tokens) {
  return std::make_shared<const Source>(std::move(tokens));
}

}  // namespace tarnel
