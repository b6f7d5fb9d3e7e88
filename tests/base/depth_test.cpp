// The one depth limit, at the limit and one past it, run by the interpreter binary (its
// thread has the stack the limit is sized for).
#include "base/depth.h"

#include <gtest/gtest.h>

#include <string>

#include "base/limits.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarnel::test {
namespace {

// Runs text as a script file and gives its standard output.
std::string run_script(const std::string& text) {
  ScratchDir dir;
  Finished f = run_piped({dir.write("limit.trn", text)}, "", dir.path());
  return f.out;
}

// The top level is one run; each call adds its body and its else body: the innermost body
// at level n is nested 3 + 2n deep.
std::string descend(int levels) {
  return "func down n $( if n == " + std::to_string(levels) +
         " $( print 'bottom' ) else $( down n + 1 ) )\ndown 0\n";
}

TEST(DepthLimit, TheLastLevelThatFitsRunsAndOneMoreIsTheError) {
  const int fits = (kMaxDepth - 3) / 2;
  EXPECT_EQ(run_script(descend(fits)), "bottom\n");
  EXPECT_EQ(run_script(descend(fits + 1)),
            "limit.trn:1:down: error: maximum recursion depth exceeded\n");
}

TEST(DepthLimit, ExecAndNestedBlocksCountTowardTheSameLimit) {
  // Every exec is a nested run of its own: a chain of them ends at the limit too, reported
  // at the call statement nearest to where it was passed.
  const std::string out = run_script("func e $( exec 'e' )\ne\nprint 'after'\n");
  EXPECT_NE(out.find("error: maximum recursion depth exceeded"), std::string::npos) << out;
  EXPECT_EQ(out.find("after"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarnel::test
