/*
 * Checks how errors are rendered from a position, how tokens are matched and displayed, and how a
 * position counts lines. Positions are shared pointers: a log keeps the one it was given and reads
 * it when rendering, so changes made after the error was recorded still appear in the text.
 */
#include <gtest/gtest.h>

#include "base/log.h"
#include "core/display.h"
#include "front/token.h"

namespace tarnel {
namespace {

// Each call makes a new position without a context, so setting one on it affects no other case.
PosRef at(long ln, const char* fn = "demo.trn") {
  return std::make_shared<Position>(ln, make_text(fn), nullptr);
}

TEST(Log, RendersFileLineContextAndMessage) {
  auto with_main = at(4);
  with_main->set_context(std::make_shared<Context>(make_text("main")));
  struct Case {
    PosRef pos;
    const char* message;
    const char* line;
  } cases[] = {
      {at(4), "M", "demo.trn:4: error: M"},
      {with_main, "M", "demo.trn:4:main: error: M"},
      {at(-1, "s.trn"), "keyboard interrupt", "s.trn:-1: error: keyboard interrupt"},
      {at(1, "<stdin>"), "", "<stdin>:1: error: "},
  };
  for (const auto& c : cases) {
    Log log;
    log.error(c.message, c.pos);
    EXPECT_TRUE(log.iserror);
    EXPECT_EQ(log.as_string(), c.line);
    EXPECT_EQ(log.as_string(), c.line);  // rendering changes nothing
  }
}

TEST(Log, KeepsOnlyTheLastErrorAndReadsTheContextWhenRendered) {
  Log log;
  auto pos = at(2);
  log.error("first", at(1));
  log.error("second", pos);
  EXPECT_EQ(log.as_string(), "demo.trn:2: error: second");
  // The log refers to the position, so a context set later shows.
  pos->set_context(std::make_shared<Context>(make_text("f")));
  EXPECT_EQ(log.as_string(), "demo.trn:2:f: error: second");
  log.warn("ignored", pos);
  EXPECT_TRUE(log.warns.empty());
}

// Both type and value must fit: "==" is in the second list below, yet its token fails because its
// type is CompOp and not Op.
TEST(Token, MatchesTypeThenValue) {
  auto pos = at(1);
  Token plus_eq(TokType::Op, Value(make_text("+=")), pos);
  Token eq_eq(TokType::CompOp, Value(make_text("==")), pos);
  Token comma(TokType::Op, Value(make_text(",")), pos);
  Token newline(TokType::Newline, Value(make_text("\\n")), pos);
  Token semi(TokType::Op, Value(make_text(";")), pos);
  // A quoted ";" has the same text as the operator, so its type is what keeps it from ending a
  // statement.
  Token semi_text(TokType::Str, Value(make_text(";")), pos, true);
  Token one(TokType::Num, Value(1), pos);
  EXPECT_TRUE(plus_eq.matches({TokType::Op}, {"=", "+=", "-=", "*=", "/="}));
  EXPECT_FALSE(eq_eq.matches({TokType::Op}, {"=", "+=", "-=", "*=", "/=", "=="}));
  EXPECT_FALSE(comma.matches({TokType::Op}, {"=", "+=", "-=", "*=", "/="}));
  EXPECT_TRUE(comma.matches({TokType::Op}, ","));
  EXPECT_FALSE(plus_eq.matches({TokType::Op}, ","));
  // A newline token's value is a backslash and an n, not a line end character, and so is the text
  // it is matched with.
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
  EXPECT_EQ(display(Token(TokType::Num, Value(2.0), pos)), "num: 2.0");
}

// Starting at -1 shows that the count is a plain increment: x leaves it at -1, a line end makes it
// 0.
TEST(Position, CountsOnlyLineEnds) {
  Position p(-1, make_text("s.trn"), nullptr);
  p.advance(U'x');
  EXPECT_EQ(p.ln, -1);
  p.advance(U'\n');
  EXPECT_EQ(p.ln, 0);
}

}  // namespace
}  // namespace tarnel
