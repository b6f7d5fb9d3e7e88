// Calls between bars.
#include <gtest/gtest.h>

#include "base/depth.h"
#include "core/objects.h"
#include "core/runtime.h"
#include "driver/driver.h"
#include "fakes.h"

namespace tarnel {
namespace {

using testing::received;

// Each test evaluates script text through eval, then checks the value, the error and the token it
// is reported at, or what the fakes stored in received(). SetUp binds callees and names that
// cannot be called side by side: the fakes, a table with functions inside it, a number, a module
// and an object.
class Calls : public testing::EvalTest {
 protected:
  void SetUp() override {
    // This also clears received(), which lives as long as the program, so calls recorded by an
    // earlier test do not show up here.
    testing::bind_fakes(vars);
    t = make_table();
    t->add(Value(int64_t(5)));
    // A member that exists but is no function: |t.size 1| finds it and fails with "expected
    // function", and |t.size.x| fails because a number has no members.
    t->setMethod("size", Value(int64_t(3)));
    auto sub = make_table();
    sub->setMethod("echo", testing::fake(testing::kEcho));
    t->setMethod("sub", Value(sub));
    t->setMethod("pack", testing::fake(testing::kPack));
    set("t", Value(t));
    set("n", Value(int64_t(5)));
    set("m", Value(make_shared_ref<Module>(make_text("util"))));
    set("sock", Value(make_shared_ref<Object>("socket", nullptr)));
  }
  // Defines user functions by running script text, and binds them here as well.
  void define(std::string_view script) {
    ASSERT_TRUE(run(make_text("defs.trn"), script).ok()) << script;
    // The script's functions land in the global table, while eval looks names up in the fixture's
    // vars. Only functions are carried over.
    for (const auto& e : global_vartable().vars())
      if (e.value.is_func()) vars.set(e.sym, e.value);
  }
  TableRef t;
};

// pack joins the summaries of its three arguments with bars, and its own result puts "str" in
// front. Missing arguments arrive as 0 and extra ones are dropped. A comma inside parentheses does
// not split an argument: (1, 2) == (1, 2) reaches pack as the single number 1.
TEST_F(Calls, ArgumentsReachTheCallee) {
  struct Case {
    const char* src;
    const char* expected;
  } cases[] = {
      {"|pack|", "str num 0|num 0|num 0"},
      {"|pack 1, 2|", "str num 1|num 2|num 0"},
      {"|pack 1,|", "str num 1|num 0|num 0"},
      {"|pack 1, 2, 3, 4|", "str num 1|num 2|num 3"},
      {"|pack 'a' + 'b', (1, 2) == (1, 2), 2.5|", "str str ab|num 1|num 2.5"},
      {"|pack 1,\n 2\n|", "str num 1|num 2|num 0"},
      {"|t.pack 7|", "str num 7|num 0|num 0"},
      {"|t.sub.echo 'x'|", "str x"},
      {"|echo 5| + 1", "num 6"},
      {"'<' + |echo \"it's\"| + '>'", "str <it's>"},
      {"|echo t|", "table"},
      {"|echo t|[0]", "num 5"},
      {"|echo echo|", "builtin_func"},
      {"|echo sock|", "object"},
      {"|t.pack too_deep|", "str builtin_func|num 0|num 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.src), c.expected) << c.src;
}

TEST_F(Calls, ArgumentTokensCarryTheirPiecesFirstPositions) {
  // The newline is a token of its own, so the indices are: bar 0, pack 1, the sum 2 to 4, comma 5,
  // newline 6 and 'a' 7. The second argument takes its position from 'a', not from the newline
  // before it.
  toks = testing::lex("|pack 1 + 2, \n'a'|");
  ASSERT_TRUE(evaluate_run(toks, &vars, log).ok());
  ASSERT_EQ(received().size(), 1u);
  const auto& args = received()[0];
  EXPECT_EQ(args[0].pos, toks[2].pos);
  EXPECT_EQ(args[1].pos, toks[7].pos);
  // A missing argument is filled at the call position: the callee's name.
  EXPECT_EQ(args[2].pos, toks[1].pos);
}

TEST_F(Calls, TheFirstBarAfterTheCalleeClosesTheCall) {
  // |pack |echo 1||: pack is called with nothing; the rest renders after it.
  EXPECT_EQ(eval("|pack |echo 1||"), "error: unsupported type to evaluating (got builtin_func)");
  // Token 3 is the name echo. Outside a call it stands for the function itself, which cannot be
  // part of an expression.
  EXPECT_EQ(error_at(), 3);
  // One record means that pack had already run when the error came up, and that echo never ran.
  ASSERT_EQ(received().size(), 1u);
  EXPECT_EQ(received()[0][0].type, TokType::Num);
}

TEST_F(Calls, ErrorsAndPositions) {
  struct Case {
    const char* src;
    const char* message;
    // Index in toks of the token blamed, counted from 0. For |echo 1 / 0| it is 2, where the
    // failing argument starts, not the slash at 3. For 1 + |echo t| it is 5, the closing bar of
    // the call whose result cannot be used.
    int at;
  } cases[] = {
      {"|", "invalid function callback syntax", 0},
      {"x = |", "invalid function callback syntax", 2},
      {"|1 2|", "invalid function callback syntax", 1},
      {"|\necho 1|", "invalid function callback syntax", 1},
      {"|if|", "invalid function callback syntax", 1},
      {"|echo 1", "invalid function callback syntax", 1},
      {"|nothing 1|", "undefined function 'nothing'", 1},
      {"|n 1|", "'n' is not a function", 1},
      {"|m 1|", "'m' is not a function", 1},
      {"|sock|", "'sock' is not a function", 1},
      {"|t.size 1|", "expected function", 1},
      {"|t.missing 1|", "expected function", 1},
      {"|t.sub|", "expected function", 1},
      {"|t 1|", "expected function", 1},
      {"|t.1 2|", "expected identifier", 3},
      {"|t.\necho|", "expected identifier", 3},
      {"|t.sub.|", "expected identifier", 5},
      {"|t.size.x|", "num is not subscriptable", 4},
      {"|boom 1|", "boom", 2},
      {"|echo 1 / 0|", "unexpected error occurred - division by zero", 2},
      {"|echo 1, 2)|", "unmatched ')'", 5},
      {"|too_deep|", "maximum recursion depth exceeded", 1},
      {"1 + |echo t|", "unsupported type to evaluating (got table)", 5},
      {"1 |echo echo|", "unsupported type to evaluating (got builtin_func)", 4},
      {"t |echo 1|", "unsupported type to evaluating (got table)", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(c.src), std::string("error: ") + c.message) << c.src;
    // error_at reads the toks and log that eval has just filled, so it must follow the eval of the
    // same source.
    EXPECT_EQ(error_at(), c.at) << c.src;
  }
}

// All arguments are evaluated before the callee runs: in |pack 1, 2 / 0| the first one is good,
// yet pack must not see it. The last case fails earlier, while the callee is being looked up.
TEST_F(Calls, NothingIsCalledWhenTheArgumentsFail) {
  for (const char* src : {"|pack 1 / 0|", "|pack (1|", "|pack , 1|", "|pack 1)|", "|pack 1, 2 / 0|",
                          "|t.pack.x 1|"}) {
    received().clear();
    EXPECT_EQ(eval(src).substr(0, 6), "error:") << src;
    EXPECT_TRUE(received().empty()) << src;
  }
}

// A call that gives nothing leaves a gap in the expression: 1 + |none| 2 reads as 1 + 2, and
// |noop| + 1 as a plain +1. The quote case shows that quotes and backslashes in a result survive
// being used as a value.
TEST_F(Calls, UserFunctionResults) {
  define(
      "func none $( give )\n"
      "func noop $( x = 1 )\n"
      "func empty $( )\n"
      "func dbl a $( give a * 2 )\n"
      "func two $( give 1, 'b' )\n"
      "func tab $( give {7} )\n"
      "func quote s $( give s + \"'\\\\\" )\n");
  struct Case {
    const char* src;
    const char* expected;
  } cases[] = {
      {"1 + |none| 2", "num 3"},
      {"|noop| + 1", "num 1"},
      {"|empty| + 1", "num 1"},
      {"|dbl 4|", "num 8"},
      {"|dbl 'ab'| + '!'", "str abab!"},
      {"|dbl|", "num 0"},
      {"|two|", "table"},
      {"|two|[1]", "str b"},
      {"|tab|[0]", "num 7"},
      {"|quote \"it's\"|", "str it's'\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.src), c.expected) << c.src;
  // A call that gives nothing adds nothing to the text.
  EXPECT_EQ(render("|none|"), "");
  // With nothing around the call the whole expression is empty, and an empty expression is a
  // syntax failure.
  EXPECT_EQ(eval("|none|"), "error: unexpected error occurred - invalid syntax");
  EXPECT_EQ(eval("1 + |two|"), "error: unsupported type to evaluating (got table)");
  EXPECT_EQ(error_at(), 4);
}

TEST_F(Calls, UserFunctionsSeeTheCallersVariables) {
  define("func getx $( give x )\nfunc setx $( x = 99\ngive x )\n");
  set("x", Value(int64_t(11)));
  EXPECT_EQ(eval("|getx|"), "num 11");
  // The call gives 99 and the x after it is still the caller's 11, hence 110. If the assignment
  // reached the caller, the sum would be 198.
  EXPECT_EQ(eval("|setx| + x"), "num 110");
  EXPECT_EQ(vars.get("x")->as_int().small(), 11);
}

TEST_F(Calls, EndlessRecursionReportsAtTheInnermostCall) {
  define("func down k $( give |down k + 1| )\n");
  testing::on_big_stack([&] {
    EXPECT_EQ(eval("|down 0|"), "error: maximum recursion depth exceeded");
    // define runs its script as defs.trn while eval lexes as test.trn, so the file name tells the
    // two apart.
    EXPECT_EQ(log->pos->fn()->compare("defs.trn"), 0);  // the call inside the body
    // The failure must unwind the depth count fully, or later runs would start closer to the
    // limit.
    EXPECT_EQ(run_depth, 0);
  });
  // Literals nested around a recursive call count toward the same limit.
  define("func wrap k $( give {|wrap k + 1|} )\n");
  testing::on_big_stack([&] {
    EXPECT_EQ(eval("|wrap 0|"), "error: maximum recursion depth exceeded");
    EXPECT_EQ(run_depth, 0);
  });
  // A finite recursion well inside the limit gives its value.
  define("func sum k $( if k == 0 $( give 0 ) else $( give k + |sum k - 1| ) )\n");
  // 500 * 501 / 2 = 125250.
  testing::on_big_stack([&] { EXPECT_EQ(eval("|sum 500|"), "num 125250"); });
}

}  // namespace
}  // namespace tarnel

namespace tarnel {
namespace {

// Runs with calls are computed from their pieces; the rendered text must give the same.
TEST_F(Calls, RunsWithCallsAgreeWithTheirText) {
  define(
      "func none $( give )\n"
      "func dbl a $( give a * 2 )\n"
      "func neg a $( give 0 - a )\n"
      "func two $( give 1, 'b' )\n"
      "func tab $( give {7} )\n"
      "func big $( give 9223372036854775807 )\n");
  set("s", Value::text("x'y"));
  set("d", Value(2.5));
  // The cases gather joins where the two ways could part: a negative result right after a number,
  // an empty result, text with quotes, integers past 64 bits, a table where a number is needed,
  // and runs that break off after an operator.
  const char* cases[] = {
      "|dbl 4| + 1",        "1 - |neg 3|",        "|neg 3| * |neg 2|",
      "2 |neg 3|",          "|dbl d| / 2",        "|dbl 1| < |dbl 2| < 9",
      "|dbl 0| || |dbl 3|", "! |dbl 0|",          "|dbl 1| == 2.0",
      "s + |echo s|",       "|echo 'a\\'b'| + s", "|echo s| * 2",
      "1 + |none| 2",       "|none| + 1",         "|none|",
      "|big| + 1",          "|big| * |big|",      "|dbl 1| / 0",
      "|dbl 1|, 2",         "( |dbl 1|, 2)",      "|dbl 1| + t",
      "t + |dbl 1|",        "|two| + 1",          "1 + |two|",
      "|tab|[0] + |dbl 1|", "|dbl 1| + |tab|[0]", "|echo t|[0] * 2",
      "|dbl 1| + n[0]",     "|dbl 1| (2)",        "|dbl 1| +",
      "|dbl 2| + |boom 1|", "|dbl 1| if",         "|dbl 1| + m",
      "|dbl 1|\n+ 2",       "{|dbl 1|}",          "|dbl 1| + {1}",
  };
  for (const char* src : cases) {
    std::string direct = eval(src);
    // Saved now, because the second pass replaces toks and records its own errors in the same log.
    const int direct_at = error_at();
    toks = testing::lex(src);
    Evaluate e(toks, &vars, log);
    std::string rendered;
    auto r = e.as_string();
    if (!r.ok())
      rendered = "error: " + log->details;
    else
      rendered = testing::summary(e.start(r.value()), log);
    EXPECT_EQ(direct, rendered) << src;
    // Positions are compared only for errors; a successful run records none of its own to compare.
    if (direct.rfind("error", 0) == 0) {
      EXPECT_EQ(direct_at, error_at()) << src;
    }
  }
}

}  // namespace
}  // namespace tarnel
