// Argument lists, as a call statement hands them over.
#include <gtest/gtest.h>

#include "fakes.h"

namespace tarnel {
namespace {

using testing::received;

// Turns the text of an argument list into argument tokens through make_parameters and checks their
// values, their positions and which calls were made on the way. SetUp binds fake functions such as
// echo and pack, and received() records the calls that reach them, so a test that counts calls
// clears it first. The helper args flattens a result or a failure into one string for comparison.
class Arguments : public testing::EvalTest {
 protected:
  void SetUp() override { testing::bind_fakes(vars); }
  // The argument tokens, each as "type value", joined by "; ", or "error: ...".
  std::string args(std::string_view src) {
    toks = testing::lex(src);
    Evaluate e(toks, &vars, log);
    auto r = e.make_parameters();
    // The result only says that it failed; the message is taken from the log given to the
    // evaluation.
    if (!r.ok()) return "error: " + log->details;
    std::string out;
    for (const Token& t : r.value()) out += (out.empty() ? "" : "; ") + testing::summary(t, log);
    return out;
  }
};

TEST_F(Arguments, Splitting) {
  struct Case {
    const char* src;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"1, 2", "num 1; num 2"},
      {"1,", "num 1"},
      {"( (1, 2) + (3,)) == (1, 2, 3), 4", "num 1; num 4"},
      {"|echo 1, 2|, 3", "num 1; num 3"},
      {"|pack 1, 2|", "str num 1|num 2|num 0"},
      {"1 || 0, 2", "num 1; num 2"},
      {"'a,b', 'c'", "str a,b; str c"},
      // Braces do not group: the literal is split at its comma.
      {"{1}, {2}", "table; table"},
  };
  // Commas inside parentheses or bars do not split, and a trailing comma adds no argument. In "1
  // || 0, 2" the double bar is an operator, not an empty call.
  for (const Case& c : cases) EXPECT_EQ(args(c.src), c.expected) << c.src;
}

TEST_F(Arguments, ErrorsAndPositions) {
  struct Case {
    const char* src;
    const char* message;
    int at;
  } cases[] = {
      {", 1", "invalid function arguments syntax", 0},
      {"1, , 2", "invalid function arguments syntax", 2},
      {"1)", "unmatched ')'", 1},
      {"(1))", "unmatched ')'", 3},
      {"( (1)", "'(' never closed", 0},
      {"(1) (2", "'(' never closed", 3},
      {"( ( ) ) (", "'(' never closed", 4},
      {"|echo 1", "'|' never closed", 0},
      {"( |echo", "'(' never closed", 0},
      {"|echo 1|, |echo", "'|' never closed", 5},
      // {1, 2} splits into "{1" (a table) and "2}", which is no expression.
      {"{1, 2}", "unexpected error occurred - invalid syntax", 3},
      {"1, 2 / 0, 3", "unexpected error occurred - division by zero", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(args(c.src), std::string("error: ") + c.message) << c.src;
    // A failing piece reports at its own first token: "{1, 2}" has the tokens { 1 , 2 } and its
    // second piece starts at token 3.
    EXPECT_EQ(error_at(), c.at) << c.src;
  }
}

TEST_F(Arguments, SplittingErrorsComeBeforeAnyCall) {
  for (const char* src : {"|echo 1|, )", "|echo 1|, , 2", "|echo 1|, (", "|echo 1|, |echo 2"}) {
    received().clear();
    EXPECT_EQ(args(src).substr(0, 6), "error:") << src;
    // The whole list is split before any piece is evaluated, so echo must not have run although it
    // stands before the mistake.
    EXPECT_TRUE(received().empty()) << src;
  }
  // A failing argument stops the later ones; the earlier ones have run.
  received().clear();
  EXPECT_EQ(args("|echo 1|, 1 / 0, |echo 3|"),
            "error: unexpected error occurred - division by zero");
  EXPECT_EQ(received().size(), 1u);
}

TEST_F(Arguments, EachTokenIsAtItsPiecesFirstToken) {
  toks = testing::lex("1 + 2, 'a' * 2, x");
  Evaluate e(toks, &vars, log);
  auto r = e.make_parameters();
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 3u);
  EXPECT_EQ(r.value()[0].pos, toks[0].pos);
  // The tokens are 1 + 2 , 'a' * 2 , x, so the three pieces start at tokens 0, 4 and 8.
  EXPECT_EQ(r.value()[1].pos, toks[4].pos);
  EXPECT_EQ(r.value()[2].pos, toks[8].pos);
}

TEST_F(Arguments, NestedLiteralsInArgumentsAreBounded) {
  // With no comma inside, the literal stays one piece, and its depth has to end in an error.
  std::string deep = std::string(2000, '{') + std::string(2000, '}');
  EXPECT_EQ(args(deep), "error: expression nested too deeply");
}

}  // namespace
}  // namespace tarnel
