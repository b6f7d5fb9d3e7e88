/*
 * Matches a word or a run of symbols against the language's fixed lists and gives back the list's
 * own entry. Keywords are found by a linear search, operators by their characters, whose enum
 * value then indexes the list.
 */
#include "front/keywords.h"

namespace tarnel {

const std::array<Text, 8> RESERVED_KEYWORDS = {
    make_text("if"),   make_text("else"), make_text("loop"), make_text("stop"),
    make_text("skip"), make_text("func"), make_text("give"), make_text("load"),
};

// The order must stay that of Comparison, whose values index this array: ">=" is Ge, value 4, the
// fifth entry.
const std::array<Text, 9> COMPARISON_OPERATORS = {
    make_text("=="), make_text("!="), make_text(">"),  make_text("<"), make_text(">="),
    make_text("<="), make_text("||"), make_text("&&"), make_text("!"),
};

namespace {

// The list comes by reference because the result points into it.
template <size_t N>
const Text* find_in(const std::array<Text, N>& list, std::string_view s) {
  for (const Text& t : list)
    if (*t == s) return &t;
  return nullptr;
}

}  // namespace

const Text* find_keyword(std::string_view word) {
  // Every reserved word has two to four letters.
  if (word.size() < 2 || word.size() > 4) return nullptr;
  return find_in(RESERVED_KEYWORDS, word);
}

// An empty run fails both size tests and gives nullopt, as do a lone "=", "|" or "&".
std::optional<Comparison> comparison_of(std::string_view run) {
  const char a = run.empty() ? 0 : run[0];
  if (run.size() == 1) {
    if (a == '>') return Comparison::Gt;
    if (a == '<') return Comparison::Lt;
    if (a == '!') return Comparison::Not;
  } else if (run.size() == 2) {
    const char b = run[1];
    if (a == '|' && b == '|') return Comparison::Or;
    if (a == '&' && b == '&') return Comparison::And;
    if (b == '=') {
      if (a == '=') return Comparison::Eq;
      if (a == '!') return Comparison::Ne;
      if (a == '>') return Comparison::Ge;
      if (a == '<') return Comparison::Le;
    }
  }
  return std::nullopt;
}

const Text* find_comparison_operator(std::string_view run) {
  const std::optional<Comparison> c = comparison_of(run);
  return c ? &COMPARISON_OPERATORS[static_cast<size_t>(*c)] : nullptr;
}

}  // namespace tarnel
