// Access chains: t[key], t.member and the characters of texts.
#include <gtest/gtest.h>

#include "base/failures.h"
#include "base/limits.h"
#include "core/builtin.h"
#include "core/display.h"
#include "core/function.h"
#include "core/objects.h"
#include "helpers.h"
#include "support/call.h"

namespace tarnel {
namespace {

// Evaluates short access chains against one table, t, that SetUp builds afresh for each test, and
// compares the resulting "type value" text or error message with the expected one. The table holds
// numbers, a text, a nested table and values that cannot be indexed, so one fixture serves both
// the lookups and the refusals. Where a position matters, error_at is asked straight after eval,
// before another evaluation can fail.
class Access : public testing::EvalTest {
 protected:
  void SetUp() override {
    // t = {10, 'ab', {x = 1}, f = <function>, n = 5, s = <socket>, b = <built-in>, m = <module>}
    t = make_table();
    t->add(Value(int64_t(10)));
    t->add(Value::text("ab"));
    auto inner = make_table();
    inner->setMethod("x", Value(int64_t(1)));
    t->add(Value(inner));
    t->setMethod("f", Value(make_shared_ref<Function>(make_text("f"), TokenList{}, nullptr)));
    t->setMethod("n", Value(int64_t(5)));
    t->setMethod("s", Value(make_shared_ref<Object>("socket", nullptr)));
    t->setMethod("b", Value(test::builtin("", "len")));
    t->setMethod("m", Value(make_shared_ref<Module>(make_text("util"))));
    // Keys and members are separate: t has no member x, so t.x gives 0 while t['x'] finds this 7.
    t->set(Value::text("x"), Value(int64_t(7)));
    set("t", Value(t));
  }
  TableRef t;
};

TEST_F(Access, EntriesMembersAndCharacters) {
  struct Case {
    const char* src;
    const char* expected;
  } cases[] = {
      {"t[0]", "num 10"},     {"t[5]", "num 0"},      {"t[1][1]", "str b"},
      {"t[1][-1]", "str b"},  {"t[1][-2]", "str a"},  {"t[1][1][0]", "str b"},
      {"t[2].x", "num 1"},    {"t[2]", "table"},      {"t.x", "num 0"},
      {"t['x']", "num 7"},    {"t.missing", "num 0"}, {"t[1.0][0]", "str a"},
      {"t['1']", "num 0"},    {"t[(1)][0]", "str a"}, {"t[{1}[0]][0]", "str a"},
      {"t[{1}]", "num 0"},    {"t[t]", "num 0"},      {"t[0] + 2", "num 12"},
      {"t[\n0\n]", "num 10"}, {"t[2]\n.x", "num 1"},  {"t.n * 2", "num 10"},
  };
  // An absent key or member reads as num 0. In t[{1}[0]][0] the inner literal yields 1, t[1] is
  // 'ab', and its character 0 is 'a'.
  for (const Case& c : cases) EXPECT_EQ(eval(c.src), c.expected) << c.src;
}

TEST_F(Access, CharactersCountCodePoints) {
  set("u", Value(make_table()));
  vars.get("u")->as_table()->add(Value::text("h\xc3\xa9\xe2\x82\xacx"));  // h é € x
  EXPECT_EQ(eval("u[0][1]"), "str \xc3\xa9");
  EXPECT_EQ(eval("u[0][2]"), "str \xe2\x82\xac");
  EXPECT_EQ(eval("u[0][3]"), "str x");
  // Counted from the end of four characters, -3 is index 1; over the seven bytes it would fall
  // inside the euro sign.
  EXPECT_EQ(eval("u[0][-3]"), "str \xc3\xa9");
}

TEST_F(Access, BadTextIndexesEndTheRunAsHostFailures) {
  for (const char* src :
       {"t[1][2]", "t[1][-3]", "t[1][1.0]", "t[1].x", "t[1]['a']", "t[1][100000000000000000000]"}) {
    toks = testing::lex(src);
    // evaluate_run is called directly because the failure arrives as an exception. The text 'ab'
    // takes indexes -2 to 1, so 2 and -3 are the nearest misses, and 1.0 is refused here although
    // t[1.0] finds a table entry.
    EXPECT_THROW((void)evaluate_run(toks, &vars, log), HostFailure) << src;
  }
}

TEST_F(Access, ErrorsAndPositions) {
  struct Case {
    const char* src;
    const char* message;
    // An index into the tokens, newlines included. In "t[5].a.b" the absent t[5] gives num 0,
    // which already refuses .a at token 4, yet the error is placed at token 6, the last link of
    // the chain.
    int at;
  } cases[] = {
      {"t.", "expected identifier", 1},
      {"t.1", "expected identifier", 2},
      {"t.if", "expected identifier", 2},
      {"t.\nx", "expected identifier", 2},
      {"t[1", "'[' never closed", 1},
      {"t[(1", "'(' never closed", 2},
      {"t[(1)", "'[' never closed", 1},
      {"t[1)]", "unmatched ')'", 3},
      {"t[1}]", "unmatched '}'", 3},
      {"t[(1]", "closing parenthesis ']' does not match opening parenthesis '('", 4},
      {"t[{1]", "closing parenthesis ']' does not match opening parenthesis '{'", 4},
      {"t[a[1)]", "closing parenthesis ')' does not match opening parenthesis '['", 5},
      {"t[(1}]", "closing parenthesis '}' does not match opening parenthesis '('", 4},
      {"t[[1}]", "closing parenthesis '}' does not match opening parenthesis '['", 4},
      {"t[5][0]", "num is not subscriptable", 4},
      {"t[5].a.b", "num is not subscriptable", 6},
      {"t.n.x", "num is not subscriptable", 3},
      {"t.f[0]", "func is not subscriptable", 3},
      {"t.f.x.y", "func is not subscriptable", 5},
      {"t.b[0]", "builtin_func is not subscriptable", 3},
      {"t.m.x", "module is not subscriptable", 3},
      {"t.s[0]", "socket is not subscriptable", 3},
      // The whole chain is read before anything is applied.
      {"t.n.x.", "expected identifier", 5},
      {"t.n.x[1 / 0]", "unexpected error occurred - division by zero", 6},
      // An empty index reports at its "[".
      {"t[]", "unexpected error occurred - invalid syntax", 1},
      {"t[1 / 0]", "unexpected error occurred - division by zero", 2},
      {"t[1]\n[1]", "invalid syntax '['", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(c.src), std::string("error: ") + c.message) << c.src;
    EXPECT_EQ(error_at(), c.at) << c.src;
  }
}

TEST_F(Access, ChainsNeverChangeTheTable) {
  const std::string before = display(Value(t));
  // Reading an absent key such as t[9] must not store the 0 it yields, and a chain that fails must
  // leave the table alone too.
  for (const char* src : {"t[0]", "t[9]", "t.zz", "t[2].x", "t[2].y", "t.n.x"}) (void)eval(src);
  EXPECT_EQ(display(Value(t)), before);
}

TEST_F(Access, DeepTablesAndDeepIndexes) {
  // Long chains over deep tables are walked, not recursed.
  auto root = make_table();
  TableRef cur = root;
  for (int i = 0; i < 10000; ++i) {
    auto next = make_table();
    // Each new table is reachable both as entry 0 and as member a, so the two chains below walk
    // the same tables.
    cur->add(Value(next));
    cur->setMethod("a", Value(next));
    cur = next;
  }
  cur->add(Value(int64_t(42)));
  cur->setMethod("a", Value(int64_t(43)));
  set("deep", Value(root));
  std::string brackets = "deep", dots = "deep";
  // One link more than the 10000 steps down: the last one reads the number in the innermost table,
  // 42 by index and 43 by member.
  for (int i = 0; i <= 10000; ++i) {
    brackets += "[0]";
    dots += ".a";
  }
  EXPECT_EQ(eval(brackets), "num 42");
  EXPECT_EQ(eval(dots), "num 43");
  EXPECT_EQ(eval(brackets + "[0]"), "error: num is not subscriptable");

  // Indexes nested inside indexes are bounded.
  auto nest = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "t[";
    return s + "0" + std::string(n, ']');
  };
  // Makes 10 its own key, so depth does not change the result: t[0] is 10, t[t[0]] is t[10], again
  // 10, and so on outwards.
  t->set(Value(int64_t(10)), Value(int64_t(10)));
  EXPECT_EQ(eval(nest(kMaxExpressionNesting)), "num 10");
  EXPECT_EQ(eval(nest(kMaxExpressionNesting + 1)), "error: expression nested too deeply");
  EXPECT_EQ(eval(nest(2000)), "error: expression nested too deeply");
}

}  // namespace
}  // namespace tarnel
