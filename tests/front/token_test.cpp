/*
 * Checks two things about tokens: that matching needs both the type and the text to agree, and
 * that display renders them as "type: value". Tokens are built by hand, with no lexer involved,
 * and each test shares one position among them.
 */
#include "front/token.h"

#include <gtest/gtest.h>

#include "core/display.h"

namespace tarnel {
namespace {

PosRef at(long ln, const char* fn = "demo.trn") { return make_ref<Position>(ln, make_text(fn)); }

TEST(Token, MatchesTypeThenValue) {
  auto pos = at(1);
  Token plus_eq(TokType::Op, Value(make_text("+=")), pos);
  Token eq_eq(TokType::CompOp, Value(make_text("==")), pos);
  Token comma(TokType::Op, Value(make_text(",")), pos);
  // The value is the two characters backslash and n, not a line feed, so the patterns below spell
  // it the same way.
  Token newline(TokType::Newline, Value(make_text("\\n")), pos);
  Token semi(TokType::Op, Value(make_text(";")), pos);
  // Same text as semi but typed Str: a quoted semicolon must not end a statement.
  Token semi_text(TokType::Str, Value(make_text(";")), pos, true);
  Token one(TokType::Num, Value(1), pos);
  EXPECT_TRUE(plus_eq.matches({TokType::Op}, {"=", "+=", "-=", "*=", "/="}));
  // The text "==" is in the list, so only the CompOp type makes this false.
  EXPECT_FALSE(eq_eq.matches({TokType::Op}, {"=", "+=", "-=", "*=", "/=", "=="}));
  EXPECT_FALSE(comma.matches({TokType::Op}, {"=", "+=", "-=", "*=", "/="}));
  EXPECT_TRUE(comma.matches({TokType::Op}, ","));
  EXPECT_FALSE(plus_eq.matches({TokType::Op}, ","));
  for (const Token* t : {&newline, &semi}) {
    EXPECT_TRUE(t->matches({TokType::Op, TokType::Newline}, {";", "\\n"}));
    EXPECT_TRUE(t->is_terminator());
  }
  EXPECT_FALSE(semi_text.matches({TokType::Op, TokType::Newline}, {";", "\\n"}));
  EXPECT_FALSE(semi_text.is_terminator());
  EXPECT_FALSE(one.matches({TokType::Num}, "1"));  // a text never equals a number
  EXPECT_TRUE(one.istypes({TokType::Str, TokType::Num}));
  EXPECT_TRUE(semi_text.istypes({TokType::Str, TokType::Num}));
  EXPECT_FALSE(comma.istypes({TokType::Str, TokType::Num}));
}

TEST(Token, DisplaysTypeAndValue) {
  auto pos = at(1);
  EXPECT_EQ(display(Token(TokType::Str, Value(make_text("abc")), pos, true)), "str: 'abc'");
  EXPECT_EQ(display(Token(TokType::Id, Value(make_text("x")), pos)), "id: x");
  EXPECT_EQ(display(Token(TokType::Newline, Value(make_text("\\n")), pos)), "newline: \\n");
  // A whole double keeps its fraction, which tells it apart from the integer 2.
  EXPECT_EQ(display(Token(TokType::Num, Value(2.0), pos)), "num: 2.0");
}

}  // namespace
}  // namespace tarnel
