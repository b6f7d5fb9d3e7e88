// Table literals inside expressions.
#include <gtest/gtest.h>

#include "base/limits.h"
#include "core/display.h"
#include "helpers.h"

namespace tarnel {
namespace {

// The tokens and the log belong to the fixture, so after build has returned an error, error_at can
// still find the token it was recorded at.
class TableLiteral : public testing::EvalTest {
 protected:
  // The display text of the table the literal builds, or "error: ...".
  std::string build(std::string_view src) {
    toks = testing::lex(src);
    auto r = evaluate_run(toks, &vars, log);
    if (!r.ok()) return "error: " + log->details;
    if (r.value().type != TokType::Table) return "not a table";
    return display(r.value().value);
  }
};

TEST_F(TableLiteral, EntriesAndKeys) {
  // An entry without a key takes the number of entries already present. In {a = 1, 5} one entry
  // precedes, so 5 gets key 1; in {1 = "x", "y"} the count is also 1, so "y" replaces "x". A
  // repeated key keeps its first place and takes the last value. 1 and 1.0 are one key, "1" and 1
  // are two. A missing closing brace is accepted.
  struct Case {
    const char* src;
    const char* shown;
  } cases[] = {
      {"{}", "{}"},
      {"{1, 2,}", "{0 = 1, 1 = 2}"},
      {"{10, 20}", "{0 = 10, 1 = 20}"},
      {"{a = 1, 5}", "{a = 1, 1 = 5}"},
      {"{1 = \"x\", \"y\"}", "{1 = 'y'}"},
      {"{a = 1, a = 2}", "{a = 2}"},
      {"{a = 1, b = 2, a = 3}", "{a = 3, b = 2}"},
      {"{1 = 5, 1.0 = 6}", "{1 = 6}"},
      {"{2.5 = 1}", "{2.5 = 1}"},
      {"{\"k\" = 1}", "{'k' = 1}"},
      {"{k = 1}", "{k = 1}"},
      {"{\"1\" = 1, 1 = 2}", "{'1' = 1, 1 = 2}"},
      {"{x = {y = 2}}", "{x = {y = 2}}"},
      {"{a = {1, 2}, 3}", "{a = {0 = 1, 1 = 2}, 1 = 3}"},
      {"{1 + 2, 'a' * 2, 3 > 2}", "{0 = 3, 1 = 'aa', 2 = 1}"},
      {"{1, 2", "{0 = 1, 1 = 2}"},
      {"{1,\n 2,\n a = 3\n}", "{0 = 1, 1 = 2, a = 3}"},
      {"{\n1 +\n 2\n}", "{0 = 3}"},
      {"{a\n= 1}", "{a = 1}"},
      {"{\"it's\" = 'it\\'s'}", "{'it\\'s' = 'it\\'s'}"},
  };
  for (const Case& c : cases) EXPECT_EQ(build(c.src), c.shown) << c.src;
}

TEST_F(TableLiteral, TextKeysAreDecoded) {
  EXPECT_EQ(build("{\"a\\n\" = 1}"), "{'a\n' = 1}");
  set("t", Value(make_table()));
  toks = testing::lex("{\"a\\n\" = 1, 'q\\'' = 2}");
  auto t = evaluate_run(toks, &vars, log);
  ASSERT_TRUE(t.ok());
  set("t", t.value().value);
  // The lookup text is decoded as well, so a key written 'q\'' is found through "q'": both are the
  // same two characters.
  EXPECT_EQ(eval("t[\"a\\n\"]"), "num 1");
  EXPECT_EQ(eval("t[\"q'\"]"), "num 2");
}

TEST_F(TableLiteral, ValuesAreSharedNotCopied) {
  auto inner = make_table();
  set("inner", Value(inner));
  toks = testing::lex("{inner, k = inner}");
  auto r = evaluate_run(toks, &vars, log);
  ASSERT_TRUE(r.ok());
  const Table& t = *r.value().value.as_table();
  ASSERT_EQ(t.table.size(), 2u);
  EXPECT_EQ(t.table[0].value.as_table(), inner);
  EXPECT_EQ(t.table[1].value.as_table(), inner);
  // A bare name makes a method key, not a text key, which is why {k = 1} displays without the
  // quotes that {"k" = 1} has.
  EXPECT_TRUE(t.table[1].key.is_method());
}

// An empty entry is reported at the opening brace, other faults inside the entry. In {1, 2 / 0}
// the division fails at index 3, the first token of its value. A line end before the value is
// skipped, which moves the index to 4 in the next such case.
TEST_F(TableLiteral, ErrorsAndPositions) {
  struct Case {
    const char* src;
    const char* message;
    int at;
  } cases[] = {
      {"{,}", "table invalid syntax", 0},
      {"{1,,2}", "table invalid syntax", 0},
      {"1 + {\n,}", "table invalid syntax", 2},
      {"{if = 1}", "expected str, num or identifier", 0},
      {"{( = 1}", "expected str, num or identifier", 0},
      // The entry's value is evaluated before its key is looked at.
      {"{if = 1 / 0}", "unexpected error occurred - division by zero", 3},
      // A comma inside parentheses still splits the entry.
      {"{(1, 2)}", "unexpected error occurred - invalid syntax", 1},
      {"{a b = 1}", "unexpected error occurred - invalid syntax", 1},
      {"{1, 2 / 0}", "unexpected error occurred - division by zero", 3},
      {"{1,\n2 / 0}", "unexpected error occurred - division by zero", 4},
      // Nothing after "=": reported at the "=".
      {"{a =}", "unexpected error occurred - invalid syntax", 2},
      {"{1, t + 1}", "unsupported type to evaluating (got table)", 4},
  };
  set("t", Value(make_table()));
  for (const Case& c : cases) {
    EXPECT_EQ(build(c.src), std::string("error: ") + c.message) << c.src;
    EXPECT_EQ(error_at(), c.at) << c.src;
  }
}

// A literal can be indexed like a named table, and the result goes on into the rest of the
// expression.
TEST_F(TableLiteral, AccessRightAfterTheLiteral) {
  EXPECT_EQ(eval("{1 + 2}[0]"), "num 3");
  EXPECT_EQ(eval("{1}[0] + 1"), "num 2");
  EXPECT_EQ(eval("{a = 'xy'}.a[1]"), "str y");
}

TEST_F(TableLiteral, NestingLimit) {
  auto nested = [](int n) { return std::string(n, '{') + "1" + std::string(n, '}'); };
  std::string shown = nested(kMaxExpressionNesting);
  // Only the two outermost levels are compared, so the expectation does not depend on how large
  // the limit is.
  EXPECT_EQ(build(shown).substr(0, 10), "{0 = {0 = ");
  EXPECT_EQ(build(nested(kMaxExpressionNesting + 1)), "error: expression nested too deeply");
  EXPECT_EQ(build(nested(2000)), "error: expression nested too deeply");
  // With no closing braces at all the depth error must still be the one given, although an
  // unclosed literal is otherwise accepted.
  EXPECT_EQ(build(std::string(2000, '{')), "error: expression nested too deeply");
}

}  // namespace
}  // namespace tarnel
