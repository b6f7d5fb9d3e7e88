// A user function's call by the short ways of its body, held to the general way on the same
// scripts.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "support/both_ways.h"

namespace tarnel {
namespace {

// Every level prints its number, so the output shows how deep each recursion got before the
// limit stopped it, and what the calls around it then gave.
void expect_same_depth(std::span<const std::string> cases) {
  for (const std::string& script : cases) {
    test::BothWays got = test::run_both_ways(script);
    ASSERT_EQ(got.fast, got.general) << script;
    EXPECT_NE(got.fast.find("maximum recursion depth exceeded"), std::string::npos) << script;
  }
}

TEST(FunctionCalls, AnIfBodyOfOneGiveNestsAsAnyBody) {
  const std::string cases[] = {
      "func down n $( print n; if 1 $( give |down n + 1| ) )\nprint |fcall down, {0}|\n",
      "func down n $( print n; if 0 $( give 0 ) else $( give |down n + 1| ) )\n"
      "print |fcall down, {0}|\n",
      "func down n $( print n; if 1 $( if n > -1 $( give |down n + 1| ) ) )\n"
      "print |fcall down, {0}|\n",
      "func down n $( print n; if 1 $( give n + |down n + 1| ) )\nr = |fcall down, {0}|\n"
      "print r\n",
      "func down n $( print n; if 1 $( give |down n + 1|, 1 ) )\nprint |fcall down, {0}|\n",
      "func down n $( if 1 $( print n; give |down n + 1| ) )\nprint |fcall down, {0}|\n",
      "func down n $( print n; loop 1 $( if 1 $( give |down n + 1| ) ) )\n"
      "print |fcall down, {0}|\n",
  };
  expect_same_depth(cases);
}

// The assignment of a call alone and the give of calls and names take ways of their own once
// their plans are made; a runaway recursion through them stops at the same level.
TEST(FunctionCalls, RecursionsThroughAssignedAndGivenCallsNestAsAnyCall) {
  const std::string cases[] = {
      "func down n $(\n  print n\n  x = |down n + 1|\n  give x\n)\ny = |down 0|\n",
      "func down n, m $(\n  print n\n  x = |down n + 1, m|\n  give x\n)\ny = |down 0, 1|\n",
      "func down n $(\n  print n\n  give |down n + 1| + n\n)\nprint |down 0|\n",
      "func down n $(\n  print n\n  give n + |down n + 1|\n)\nprint |down 0|\n",
      "func same v $( give v )\nfunc down n $(\n  print n\n  give |same n| + |down n + 1|\n)\n"
      "print |down 0|\n",
  };
  expect_same_depth(cases);
}

// A body led by an if statement takes its bodies from what the function learned at earlier
// calls; each chosen body nests as it would in any other place.
TEST(FunctionCalls, RecursionsThroughALeadingIfNestAsAnyBody) {
  const std::string show = "func show n $( print n; give n + 1 )\n";
  const std::string cases[] = {
      "func down n $(\n  if n < 0 $( give n )\n  print n\n  give |down n + 1|\n)\n"
      "print |down 0|\n",
      "func down n $(\n  if n > -1 $( n = n + 1 )\n  print n\n  give |down n|\n)\n"
      "print |down 0|\n",
      "func down n $( if n > -1 $( print n; give |down n + 1| ) )\nprint |down 0|\n",
      show + "func down n $( if n > -1 $( give |down |show n|| ) )\nprint |down 0|\n",
      show + "func down n $( if n > -1 $( n = |down |show n|| ) )\ndown 0\n",
      show +
          "func down n $( if n < 0 $( give 0 ) else $( give |down |show n|| ) )\n"
          "print |down 0|\n",
      show + "func down n $( if |show n| $( give |down n + 1| ) )\nprint |down 0|\n",
      show +
          "func down n $(\n  if n < 0 $( give n )\n  give |show n| + |down n + 1|\n)\n"
          "print |down 0|\n",
      show +
          "func down n $(\n  if n < 0 $( give n )\n  give |down |show n||\n)\n"
          "x = |down 0|\n",
  };
  expect_same_depth(cases);
}

}  // namespace
}  // namespace tarnel
