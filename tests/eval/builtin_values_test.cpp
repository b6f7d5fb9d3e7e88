// Built-in calls between bars that a plan makes on the argument values: each case runs its call
// on several values in turn, so that the later passes take the plan, and must end as the
// general way ends, with the same messages, positions and context names.
#include <gtest/gtest.h>

#include <string>

#include "support/both_ways.h"

namespace tarnel {
namespace {

struct Case {
  const char* body;    // the body of f w, called once for each of the values
  const char* values;  // a table literal
  const char* output;
};

std::string script(const Case& c) {
  return std::string("load string\nfunc f w $(\n  ") + c.body + "\n)\nvals = " + c.values +
         "\ni = 0\nloop |len vals| $(\n  f vals[i]\n  i += 1\n)\n";
}

TEST(BuiltinValueCalls, EndAsTheGeneralWayEnds) {
  const Case cases[] = {
      // Values the operations take.
      {"print |string.upper w| + |string.lower w|", "{'aB', 'straße', ''}",
       "ABab\nSTRASSEstraße\n\n"},
      {"print |string.count w, 'a'| + |string.count w, ''|", "{'banana', 'añ', ''}", "10\n4\n1\n"},
      {"print |string.split w, ','|", "{'a,b', ',', 'x', ''}",
       "{0 = 'a', 1 = 'b'}\n{0 = '', 1 = ''}\n{0 = 'x'}\n{0 = ''}\n"},
      {"print |len w| * 10 + |len vals|", "{'abc', 'añ', {1, 2}}", "33\n23\n23\n"},
      {"t = |string.split w, 'b'|\nprint |len t| + |len w|", "{'abc', 'bb', 'añ'}", "5\n5\n3\n"},
      // Escapes in a literal argument, and a name nobody bound.
      {"print |string.count w + 'a\\'b', '\\''|", "{'x', 'y'}", "1\n1\n"},
      {"print |string.upper w + nothing|", "{'a', 'b'}",
       "x.trn:3:f: error: unexpected error occurred - can only concatenate str (not \"int\") to "
       "str\n"},
      // Arguments the operation counts otherwise: extra ones dropped, missing ones 0.
      {"print |string.count w, 'b', 'c'|", "{'abc', 'b', 5}",
       "1\n1\nx.trn:3:count: error: all operand types for count must be a string\n"},
      {"print |len w, 5|", "{'abc', 'b', 5}",
       "3\n1\nx.trn:3:len: error: operand type for len must be a string or table\n"},
      {"print |string.count w|", "{'abc', 'b'}",
       "x.trn:3:count: error: all operand types for count must be a string\n"},
      // Values the operations refuse, met after the plan is made.
      {"print |string.upper w|", "{'abc', 'b', 5}",
       "ABC\nB\nx.trn:3:upper: error: operand type for upper must be a string\n"},
      {"print |string.lower w|", "{'abc', 'b', {1}}",
       "abc\nb\nx.trn:3:lower: error: operand type for lower must be a string\n"},
      {"print |string.count 'aaa', w|", "{'a', 'b', 1.5}",
       "3\n0\nx.trn:3:count: error: all operand types for count must be a string\n"},
      {"print |string.split w, ','|", "{'a', 'b', 5}",
       "{0 = 'a'}\n{0 = 'b'}\nx.trn:3:split: error: all operand types for split must be a "
       "string\n"},
      {"print |len w|", "{'abc', {}, 5}",
       "3\n0\nx.trn:3:len: error: operand type for len must be a string or table\n"},
      {"print |len w|", "{'abc', 'b', print}",
       "3\n1\nx.trn:3:len: error: operand type for len must be a string or table\n"},
      {"print |string.getchar w, -1| + |string.getchar 'añb', 1|", "{'ab', 'xyz', ''}",
       "bñ\nzñ\nx.trn:3:getchar: error: index out of range\n"},
      {"print |string.getchar 'añb', w|", "{0, -3, 1.5}",
       "a\na\nx.trn:3:getchar: error: operand for getchar argument #2 must be a integer\n"},
      {"print |string.getchar 'añb', w|", "{0, 2, 3}",
       "a\nb\nx.trn:3:getchar: error: index out of range\n"},
      {"print |string.replace w, 'a', 'ñ'| + |string.replace 'ab', '', w|", "{'banana', '', 5}",
       "bñnñnñbananaabananabbanana\nab\nx.trn:3:replace: error: all operand types for replace "
       "must be a string\n"},
      {"print |string.reverse w|", "{'añb', 'ab', {}}",
       "bña\nba\nx.trn:3:reverse: error: operand type for reverse must be a string\n"},
      {"print |string.sub w, 1, -1|", "{'hello', 'añbc', 7}",
       "ell\nñb\nx.trn:3:sub: error: operand type for sub argument #1 must be a string\n"},
      {"print |string.sub 'hello', w, 3|", "{0, -9, 1.0}",
       "hel\nhel\nx.trn:3:sub: error: operand type for sub argument #2 must be a integer\n"},
      {"print |string.sub 'hello', 1, w|", "{9, 2, 'x'}",
       "ello\ne\nx.trn:3:sub: error: operand type for sub argument #3 must be a number\n"},
      // What follows a call names the built-in's context, and a table result stands alone.
      {"print |string.upper w| + 5", "{'a'}",
       "x.trn:3:upper: error: unexpected error occurred - can only concatenate str (not "
       "\"int\") to str\n"},
      {"print |len w| + 1 / ( |string.count w, 'c'| - 1)", "{'a', 'bb', 'c'}",
       "0.0\n1.0\nx.trn:3:count: error: unexpected error occurred - division by zero\n"},
      {"print |string.split w, 'b'| + 1", "{'abc', 'a'}",
       "x.trn:3:split: error: unsupported type to evaluating (got table)\n"},
      {"print 1 + |string.split w, 'b'|", "{'abc', 'a'}",
       "x.trn:3:split: error: unsupported type to evaluating (got table)\n"},
      {"print |string.split w, 'b'|[0]", "{'abc', 'bcd', 1}",
       "a\n\nx.trn:3:split: error: all operand types for split must be a string\n"},
      {"print |string.upper w|[0]", "{'abc', 'bcd'}", "x.trn:3:upper: error: invalid syntax '['\n"},
  };
  for (const Case& c : cases) {
    const test::BothWays got = test::run_both_ways(script(c));
    EXPECT_EQ(got.fast, c.output) << c.body << " over " << c.values;
    EXPECT_EQ(got.general, c.output) << c.body << " over " << c.values;
  }
}

// A run that is one call: the callee is looked up again at every pass, through member chains,
// and may stop being a built-in.
TEST(BuiltinValueCalls, LoneCallsFollowTheirCallee) {
  const std::string script =
      "load string\n"
      "func h v $( give 'h' + v )\n"
      "t = {n = len, s = string}\n"
      "g = len\n"
      "vals = {'ab', 'cde', 'f', {1, 2, 3}}\n"
      "i = 0\n"
      "loop 4 $(\n"
      "  w = vals[i]\n"
      "  z = |t.s.upper 'q' + w|\n"
      "  print z\n"
      "  x = |g w|\n"
      "  print x\n"
      "  y = |t.n w|\n"
      "  print y\n"
      "  if i == 1 $( g = h )\n"
      "  if i == 2 $( t = {n = 5} )\n"
      "  i += 1\n"
      ")\n";
  const char* output =
      "QAB\n2\n2\nQCDE\n3\n3\nQF\nhf\n1\nx.trn:9:print: error: num is not subscriptable\n";
  const test::BothWays got = test::run_both_ways(script);
  EXPECT_EQ(got.fast, output);
  EXPECT_EQ(got.general, output);
}

}  // namespace
}  // namespace tarnel
