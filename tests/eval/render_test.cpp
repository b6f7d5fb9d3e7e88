// Rendering a token run into the expression text, and wrapping values into tokens.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/builtin.h"
#include "core/display.h"
#include "core/function.h"
#include "core/objects.h"
#include "core/table.h"
#include "eval/internal.h"
#include "helpers.h"
#include "support/call.h"

namespace tarnel {
namespace {

using testing::lex;

// The variables set here hold values that have no text form of their own, which is what separates
// most of these tests from plain arithmetic. The function is reachable both as f and as t.f, and
// t[0] is the number 5.
class Render : public testing::EvalTest {
 protected:
  void SetUp() override {
    table = make_table();
    table->add(Value(int64_t(5)));
    func = make_shared_ref<Function>(make_text("f"), TokenList{}, nullptr);
    table->setMethod("f", Value(func));
    set("t", Value(table));
    set("f", Value(func));
    set("b", Value(test::builtin("", "print")));
    set("m", Value(make_shared_ref<Module>(make_text("util"))));
    set("s", Value(make_shared_ref<Object>("socket", nullptr)));
  }
  // Kept beside the variables so that a test can check that a result holds this very table and not
  // a copy.
  TableRef table;
  FunctionRef func;
};

// Each piece is written with one space before it, and the operators &&, || and ! come out as the
// words and, or and not.
TEST_F(Render, NamesAndOperatorsBecomePieces) {
  set("x", Value(int64_t(3)));
  set("s2", Value::text("ab"));
  set("y", Value(int64_t(0)));
  EXPECT_EQ(render("x * (2 + n)"), " 3 * ( 2 + 0 )");
  EXPECT_EQ(render("\"ab\" == s2 || ! y"), " 'ab' == 'ab' or not 0");
  EXPECT_EQ(render("1 && 2 != 3 <= 4 >= 5 < 6 > 7"), " 1 and 2 != 3 <= 4 >= 5 < 6 > 7");
  // Neither SetUp nor this test sets this name, and it renders as 0 instead of failing.
  EXPECT_EQ(render("nothing"), " 0");
  set("neg", Value(int64_t(-5)));
  set("half", Value(2.5));
  set("big", Value(1e16));
  set("inf", Value(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(render("neg half big inf"), " -5 2.5 1e+16 inf");
  EXPECT_EQ(eval("- inf"), "num -inf");
  // Rendering does not check grammar: tokens that can form no expression are still written out in
  // order, and it is evaluation that refuses them.
  EXPECT_EQ(render("1 = : ; } ] $( += -= *= /="), " 1 = : ; } ] $( += -= *= /=");
}

TEST_F(Render, TextLiteralsAndTextValues) {
  // The piece is put in single quotes whichever quotes the source used. So a single quote inside
  // gains a backslash, as in it's, while a double quote inside, as in q", needs none.
  struct Case {
    const char* src;
    const char* piece;
    const char* value;  // what the evaluated piece holds
  } cases[] = {
      {"\"it's\"", " 'it\\'s'", "it's"},
      {"'it\\'s'", " 'it\\'s'", "it's"},
      {"\"a\\nb\"", " 'a\\nb'", "a\nb"},
      {"\"a\\\\n\"", " 'a\\\\n'", "a\\n"},
      {"\"q\\\"\"", " 'q\"'", "q\""},
      {"\"tab\\b\"", " 'tab\b'", "tab\b"},
      // An escaped backslash before a quote, and a literal spanning lines, read back as written.
      {"\"a\\\\'\"", " 'a\\\\\\''", "a\\'"},
      {"\"a\nb\"", " 'a\\nb'", "a\nb"},
      {"\"a\rb\"", " 'a\\rb'", "a\rb"},
      // The lexer doubles the backslash of an unknown escape: it stays a backslash.
      {"\"\\d\"", " '\\\\d'", "\\d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(c.src), c.piece) << c.src;
    // The second operand makes the run longer than one token, so the shortcut for one-token runs
    // cannot answer here.
    EXPECT_EQ(eval(c.src + std::string(" + ''")), std::string("str ") + c.value) << c.src;
  }
  // A text value holding the characters the quoted text must escape reads back exactly.
  const std::string tricky = "it's a \\ back\nslash\r\n'\\'";
  set("v", Value::text(tricky));
  // Every quote and backslash of the value gains a backslash, and the newline and carriage return
  // become backslash-n and backslash-r, so the quoted text stays on one line.
  EXPECT_EQ(render("v"), " 'it\\'s a \\\\ back\\nslash\\r\\n\\'\\\\\\''");
  EXPECT_EQ(eval("v + ''"), "str " + tricky);
  // A text value is not decoded again: backslash-n stays two characters.
  set("raw", Value::text("a\\nb"));
  EXPECT_EQ(eval("raw + ''"), "str a\\nb");
}

// as_string gives either text or a value. A table, function, module or object standing alone comes
// back as the value, and these expectations name its kind in angle brackets. It is an error only
// once another piece joins it.
TEST_F(Render, ValuesWithoutTextFormArePending) {
  EXPECT_EQ(render("t"), "<table>");
  EXPECT_EQ(render("f"), "<func>");
  EXPECT_EQ(render("b"), "<builtin_func>");
  EXPECT_EQ(render("m"), "<module>");
  EXPECT_EQ(render("s"), "<object>");
  // Line ends around the name do not count as pieces beside it, so the value still stands alone.
  EXPECT_EQ(render("\nt\n"), "<table>");
  EXPECT_EQ(render("{1, 2}"), "<table>");
  EXPECT_EQ(render("t.f"), "<func>");
  // The access is resolved before the kind is judged: t[0] is a number, so the run renders
  // although t itself could not.
  EXPECT_EQ(render("t[0] + 2"), " 5 + 2");

  // start wraps the pending value as it is, at the run's first token.
  toks = lex("\nt");
  Evaluate e(toks, &vars, log);
  auto r = e.as_string();
  ASSERT_TRUE(r.ok());
  // The same rendered value is started twice to show that start neither uses it up nor depends on
  // the cursor.
  auto a = e.start(r.value());
  auto b = e.start(r.value());
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.value().type, TokType::Table);
  EXPECT_EQ(a.value().value.as_table(), table);
  // The first token is the line end before t, and the position is taken from there, not from the
  // name.
  EXPECT_EQ(a.value().pos, toks[0].pos);
  EXPECT_EQ(a.value().pos, b.value().pos);
  // The cursor only moves forward: a second walk renders nothing.
  auto again = e.as_string();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(std::get<std::string>(again.value()), "");
}

// The index tells when the conflict is noticed. In t + 1 the table is accepted first and the error
// falls on the token after it, index 1; in 1 + t text already exists, so it falls on t itself,
// index 2. Line ends are passed over: t, line end, + gives 2. A table literal is judged once
// built, so 1 {2} reports its closing brace at index 3, while the unclosed 1 {2 reports the
// opening one at 1.
TEST_F(Render, KindErrorsAndTheirPositions) {
  struct Case {
    const char* src;
    const char* message;
    int at;  // index of the token the error is recorded at
  } cases[] = {
      {"t + 1", "unsupported type to evaluating (got table)", 1},
      {"1 + t", "unsupported type to evaluating (got table)", 2},
      {"t x", "unsupported type to evaluating (got table)", 1},
      {"t\n+ 1", "unsupported type to evaluating (got table)", 2},
      {"t.f + 1", "unsupported type to evaluating (got func)", 3},
      {"s + 1", "unsupported type to evaluating (got socket)", 1},
      {"1 + s", "unsupported type to evaluating (got socket)", 2},
      {"1 + b", "unsupported type to evaluating (got builtin_func)", 2},
      {"m m", "unsupported type to evaluating (got module)", 1},
      {"f 'a'", "unsupported type to evaluating (got func)", 1},
      {"t |f|", "unsupported type to evaluating (got table)", 1},
      {"\"abc\"[0]", "invalid syntax '['", 1},
      {"f.x", "invalid syntax '['", 1},
      {"1 .x", "invalid syntax '['", 1},
      {"{1} {2}", "unsupported type to evaluating (got table)", 5},
      {"1 {2}", "unsupported type to evaluating (got table)", 3},
      {"1 {2", "unsupported type to evaluating (got table)", 1},
      {"1 + if", "unsupported type to evaluating (got reserved_keyword)", 2},
      {"loop", "unsupported type to evaluating (got reserved_keyword)", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(c.src), std::string("error: ") + c.message) << c.src;
    // error_at takes no argument and answers for the latest run, so it has to follow the render
    // call it belongs to.
    EXPECT_EQ(error_at(), c.at) << c.src;
  }
}

TEST_F(Render, ValueTokensInARun) {
  // Runs built at run time hold value tokens; they follow the same kind rules.
  toks = {lex("1")[0], lex("+")[0], testing::value_token(Value(table))};
  Evaluate e(toks, &vars, log);
  EXPECT_FALSE(e.as_string().ok());
  EXPECT_EQ(log->details, "unsupported type to evaluating (got table)");
  EXPECT_EQ(log->pos, toks[2].pos);

  // An object is reported under the name it was made with, here bytes, not under a general word
  // for objects.
  toks = {lex("1")[0], testing::value_token(Value(make_shared_ref<Object>("bytes", nullptr)))};
  Evaluate o(toks, &vars, log);
  EXPECT_FALSE(o.as_string().ok());
  EXPECT_EQ(log->details, "unsupported type to evaluating (got bytes)");

  // A text value placed directly in a run is quoted and escaped just like one read from a
  // variable.
  toks = {testing::value_token(Value::text("it's\n")), lex("+")[0],
          testing::value_token(Value(2.5))};
  Evaluate v(toks, &vars, log);
  auto r = v.as_string();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(std::get<std::string>(r.value()), " 'it\\'s\\n' + 2.5");
}

TEST_F(Render, EmptyRunsFailAtTheNearestToken) {
  // Rendering an empty run succeeds with no text; the failure comes only when that run is
  // evaluated.
  EXPECT_EQ(render(""), "");
  EXPECT_EQ(render("\n\n"), "");
  // A run of line ends reports at its first line end.
  toks = lex("\n\n");
  auto r = evaluate_run(toks, &vars, log);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(log->details, "unexpected error occurred - invalid syntax");
  EXPECT_EQ(log->pos, toks[0].pos);
  // A run without tokens reports at the fallback the caller gives.
  auto where = lex("x")[0].pos;
  // With no token to take a position from, the log can only point at the fourth argument.
  auto e = evaluate_run(std::span<const Token>(), &vars, log, where);
  EXPECT_FALSE(e.ok());
  EXPECT_EQ(log->details, "unexpected error occurred - invalid syntax");
  EXPECT_EQ(log->pos, where);
}

TEST_F(Render, EvaluationErrorsReportAtTheFirstToken) {
  set("z", Value(int64_t(0)));
  // The division is near the end of the run, yet the error is placed at index 0. Once the text is
  // complete the fault is no longer tied to one token, unlike the kind errors, which are found
  // token by token.
  EXPECT_EQ(eval("1 + 2 + 3 + 4 / z"), "error: unexpected error occurred - division by zero");
  EXPECT_EQ(error_at(), 0);
  EXPECT_EQ(eval("\n1 +"), "error: unexpected error occurred - invalid syntax");
  // Index 0 is the line end before the 1: leading line ends count as the first token.
  EXPECT_EQ(error_at(), 0);
  EXPECT_EQ(eval("1, 2"), "error: unexpected error occurred - invalid syntax");
  EXPECT_EQ(eval("()"), "error: unexpected error occurred - invalid syntax");
  EXPECT_EQ(eval("$( 1"), "error: unexpected error occurred - invalid syntax");
  // Every value token is at the run's first token, wherever the value came from.
  toks = lex("(1 + 2) * 3");
  auto r = evaluate_run(toks, &vars, log);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().pos, toks[0].pos);
  // Comparisons and negation give the numbers 1 and 0; there is no separate truth type.
  EXPECT_EQ(eval("1 == 1"), "num 1");
  EXPECT_EQ(eval("1 > 2"), "num 0");
  EXPECT_EQ(eval("!0"), "num 1");
  EXPECT_EQ(eval("'ab' + 'cd'"), "str abcd");
}

TEST_F(Render, WrapKeepsValuesAsTheyAre) {
  toks = lex("first second");
  // Wrapping looks up no names, so the variable table may be null.
  Evaluate e(toks, nullptr, log);
  auto text = e.wrap(Value::text("a\\nb"));
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value().type, TokType::Str);
  // Not being a literal means the text is already decoded, so a, backslash, n, b stays four
  // characters instead of turning into a line break.
  EXPECT_FALSE(text.value().literal);
  EXPECT_EQ(text.value().text(), "a\\nb");
  EXPECT_EQ(text.value().pos, toks[0].pos);
  auto five = e.wrap(Value(int64_t(5)));
  auto half = e.wrap(Value(2.5));
  ASSERT_TRUE(five.ok() && half.ok());
  EXPECT_TRUE(five.value().value.is_int());
  EXPECT_TRUE(half.value().value.is_dec());
  EXPECT_EQ(half.value().pos, toks[0].pos);
  const std::pair<Value, TokType> refs[] = {
      {Value(table), TokType::Table},         {Value(func), TokType::Func},
      {*vars.get("b"), TokType::BuiltinFunc}, {*vars.get("m"), TokType::Module},
      {*vars.get("s"), TokType::Object},
  };
  for (const auto& [v, type] : refs) {
    auto w = e.wrap(v);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.value().type, type);
    // The same identity shows that the token refers to the original object and not to a copy.
    EXPECT_EQ(w.value().value.identity(), v.identity());
  }
  // start with donteval set does the same.
  auto s = e.start(Rendered(Value(table)));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.value().type, TokType::Table);
}

TEST_F(Render, SingleTokenRunsMatchTheTextPath) {
  // The shortcut for one-token runs must give what rendering and evaluating would.
  set("n", Value(int64_t(-7)));
  set("d", Value(-0.0));
  set("x", Value::text("q'\n"));
  for (const char* src : {"5", "2.5", "n", "d", "x", "unbound", "\"a\\tb\\n\"", "'it\\'s'"}) {
    toks = lex(src);
    auto quick = evaluate_run(toks, &vars, log);
    // A fresh Evaluate walks the same tokens, so both results take their position from the same
    // first token and can be compared directly.
    Evaluate e(toks, &vars, log);
    auto rendered = e.as_string();
    ASSERT_TRUE(quick.ok() && rendered.ok()) << src;
    auto slow = e.start(rendered.value());
    ASSERT_TRUE(slow.ok()) << src;
    EXPECT_EQ(quick.value().type, slow.value().type) << src;
    EXPECT_TRUE(values_equal(quick.value().value, slow.value().value)) << src;
    EXPECT_EQ(display(quick.value().value), display(slow.value().value)) << src;
    EXPECT_EQ(quick.value().pos, slow.value().pos) << src;
    // A literal token holds text as the source spelled it, but the result is a finished value, so
    // the flag must be off even when the run was a quoted literal.
    EXPECT_FALSE(quick.value().literal) << src;
  }
}

TEST_F(Render, SingleTokenValuesMatchTheTokens) {
  // An argument of one token is taken as a value alone: the value quick_value's token holds,
  // and a refusal wherever it refuses.
  set("n", Value(int64_t(-7)));
  set("x", Value::text("q'"));
  set("k", Value(make_shared_ref<Method>(make_text("k"))));
  std::vector<Token> tokens;
  // Only the first token of each text is kept. The list mixes tokens that have a value with
  // operators, a keyword and a line end, so that both acceptance and refusal are compared.
  for (const char* src : {"5", "2.5", "n", "x", "t", "f", "b", "m", "s", "k", "unbound",
                          "\"a\\tb\"", "'it\\'s'", "+", "==", "loop", "\n"})
    tokens.push_back(lex(src).front());
  tokens.push_back(testing::value_token(Value(table)));
  tokens.push_back(testing::value_token(Value(func)));
  tokens.push_back(testing::value_token(Value::text("value")));
  // These two tokens disagree with themselves: one typed Num holds text and one typed Str holds a
  // number. Neither has a position. The test does not say what the answer is, only that both
  // functions give the same one.
  tokens.push_back(Token(TokType::Num, Value::text("7"), nullptr));
  tokens.push_back(Token(TokType::Str, Value(int64_t(7)), nullptr));
  for (const Token& t : tokens) {
    const std::string shown = display(t);
    const std::optional<Token> quick = eval::quick_value(std::span<const Token>(&t, 1), &vars);
    Value plain;
    // An assertion, since what follows is meaningful only when both agree: after a refusal, plain
    // holds nothing worth comparing.
    ASSERT_EQ(eval::quick_plain(t, &vars, plain), quick.has_value()) << shown;
    if (!quick) continue;
    EXPECT_EQ(plain.kind(), quick->value.kind()) << shown;
    EXPECT_EQ(plain.identity(), quick->value.identity()) << shown;
    EXPECT_EQ(display(plain), display(quick->value)) << shown;
  }
}

}  // namespace
}  // namespace tarnel

namespace tarnel {
namespace {

// Runs of plain tokens are evaluated without writing the text; whatever a run holds, the
// result must be the one the text gives.
TEST(DirectEvaluation, MatchesTheExpressionText) {
  VarTable vars;
  vars.set("a", Value(int64_t(-3)));
  vars.set("b", Value(-0.0));
  vars.set("c", Value::text("it's\n\\"));
  vars.set("d", Value(-std::numeric_limits<double>::infinity()));
  vars.set("e", Value(std::nan("")));
  vars.set("f", Value(*Integer::parse("-123456789012345678901234567890")));
  vars.set("g", Value(2.5));
  auto t = make_table();
  t->add(Value(int64_t(4)));
  vars.set("t", Value(t));
  // Most pieces are plain tokens. The last few, such as t[0], {1}, loop and t, bring in accesses,
  // literals and kind errors, so runs that are not plain are compared too. The name u has no
  // value.
  const char* pieces[] = {"1",      "7",    "0",    "12345678901234567890123",
                          "2.5",    "0.1",  "a",    "b",
                          "c",      "d",    "e",    "f",
                          "g",      "u",    "'x'",  "\"a\\nb\"",
                          "'q\\''", "+",    "-",    "*",
                          "/",      "(",    ")",    ",",
                          "=",      "==",   "!=",   "<",
                          ">",      "<=",   ">=",   "||",
                          "&&",     "!",    "$(",   "+=",
                          "\n",     "t[0]", "loop", "{1}",
                          "t"};
  // The seed is fixed, but the standard leaves the algorithm of uniform_int_distribution open, so
  // another standard library may draw other runs.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 9);
  int compared = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string src;
    for (int k = length(rng); k > 0; --k) src += std::string(pieces[pick(rng)]) + " ";
    std::vector<Token> toks = testing::lex(src);
    // Each way gets its own log; with a shared one the second error would overwrite the first and
    // be compared with itself.
    LogRef direct_log = make_log(), text_log = make_log();
    auto direct = evaluate_run(toks, &vars, direct_log);
    Evaluate e(toks, &vars, text_log);
    auto rendered = e.as_string();
    // A rendering error is already in text_log. Wrapping that log in a Failure lets errors from
    // rendering and from evaluating go through the same comparison.
    auto text = rendered.ok() ? e.start(rendered.value()) : Result<Token>(Failure{text_log});
    ASSERT_EQ(direct.ok(), text.ok()) << src;
    if (!direct.ok()) {
      ASSERT_EQ(direct_log->details, text_log->details) << src;
      ASSERT_EQ(direct_log->pos, text_log->pos) << src;
      continue;
    }
    ++compared;
    ASSERT_EQ(direct.value().type, text.value().type) << src;
    // The display text is compared because e is NaN, which is not equal even to itself; the kind
    // is then checked separately.
    ASSERT_EQ(display(direct.value().value), display(text.value().value)) << src;
    ASSERT_EQ(direct.value().value.kind(), text.value().value.kind()) << src;
    ASSERT_EQ(direct.value().pos, text.value().pos) << src;
  }
  // Guards against an empty success: if nearly all random runs failed, the checks on values would
  // hardly run. More than 1000 of the 20000 must give a value.
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace tarnel
