#include "front/source.h"

#include "front/brackets.h"

namespace tarnel {

Source::Source(TokenList list) : tokens(std::move(list)), closes_(tokens.size(), kUnclosed) {
  std::vector<uint32_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const char c = bracket_of(tokens[i]);
    if (c == '(' || c == '$') {
      open.push_back(static_cast<uint32_t>(i));
    } else if (c == ')' && !open.empty()) {
      // A ")" outside every parenthesis closes nothing, here as in a body's own walk.
      closes_[open.back()] = static_cast<uint32_t>(i);
      open.pop_back();
    }
  }
}

}  // namespace tarnel
