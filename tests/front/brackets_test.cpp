/*
 * Runs scan_brackets over lexed token lists under different rules and checks what it reports: the
 * index of the closing token, the commas passed to the callback, or the message and position left
 * in the log. The scan starts at index 0, as if the opening bracket had already been read.
 */
#include "front/brackets.h"

#include <gtest/gtest.h>

#include <string>

#include "front/lexer.h"

namespace tarnel {
namespace {

TokenList lex(const std::string& text) {
  auto r = Lexer(make_text("t.trn"), text, make_log()).make_tokens();
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? r.take() : TokenList{};
}

// Past the brackets held in place: the innermost one is still the one reported and matched.
TEST(Brackets, DeepNestingKeepsTheInnermostBracket) {
  // The depths lie just below, at and just above 16, then far beyond.
  for (int depth : {15, 16, 17, 40}) {
    std::string opens, closes;
    for (int i = 0; i < depth; ++i) {
      opens += i % 2 ? "{" : "(";
      closes = (i % 2 ? "}" : ")") + closes;
    }
    const TokenList balanced = lex(opens + "1" + closes + "]");
    auto log = make_log();
    auto end = scan_brackets(balanced, 0, kIndex, log, nullptr);
    ASSERT_TRUE(end.ok()) << log->details;
    EXPECT_EQ(end.value(), balanced.size() - 1) << depth;

    const TokenList mismatched = lex(opens + "1]");
    auto failed = scan_brackets(mismatched, 0, kIndex, log, nullptr);
    ASSERT_FALSE(failed.ok());
    // Brackets alternate starting with a parenthesis, so an odd depth ends in one and an even
    // depth in a brace.
    const char innermost = depth % 2 ? '(' : '{';
    EXPECT_EQ(log->details, std::string("closing parenthesis ']' does not match opening "
                                        "parenthesis '") +
                                innermost + "'");

    const TokenList unclosed = lex(opens + "1");
    ASSERT_FALSE(scan_brackets(unclosed, 0, kIndex, log, nullptr).ok());
    EXPECT_EQ(log->details, std::string("'") + innermost + "' never closed");
    EXPECT_EQ(log->pos, unclosed[size_t(depth) - 1].pos);
  }
}

TEST(Brackets, PartsAreTheCommasOutsideEveryCountingBracket) {
  struct Case {
    const BracketRules* rules;
    std::string text;
    std::vector<size_t> commas;
  } cases[] = {
      {&kArguments, "a, (b, c), |f d, e|, g", {1, 7, 14}},
      {&kTableEntries, "a, {b, c}, (d, e)}", {1, 7, 10}},
      {&kPackedValues, "a, {b, c}", {1, 4}},
  };
  // Which brackets hide a comma depends on the rules: arguments skip those at 4 and 11, table
  // entries still report the one inside parentheses at 10, and packed values the one inside braces
  // at 4.
  for (const Case& c : cases) {
    const TokenList tokens = lex(c.text);
    std::vector<size_t> seen;
    auto log = make_log();
    auto end = scan_brackets(tokens, 0, *c.rules, log, nullptr, [&](size_t comma) {
      seen.push_back(comma);
      return ok_status();
    });
    ASSERT_TRUE(end.ok()) << c.text << ": " << log->details;
    EXPECT_EQ(seen, c.commas) << c.text;
  }
}

}  // namespace
}  // namespace tarnel
