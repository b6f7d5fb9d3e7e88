// Long runs find their brackets in one pass instead of scanning at every level of nesting:
// both ways give the same values, errors and positions.
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "driver/sandbox.h"
#include "eval/internal.h"

namespace tarnel {
namespace {

std::string run_with(size_t worth_it, const std::string& script) {
  SandboxLimits limits;
  limits.modules = {"table"};
  return sandboxed(limits,
                   [&] {
                     const size_t saved = eval::Brackets::worth_it;  // of the thread that evaluates
                     eval::Brackets::worth_it = worth_it;
                     run_script(make_text("x.trn"), script);
                     eval::Brackets::worth_it = saved;
                   })
      .output;
}

TEST(Brackets, TheOnePassAndTheScansAgree) {
  const std::string prelude =
      "load table\nt = {1, {2, 3}, k = {4}, 'a' = 5}\nfunc f x $( give x + 1 )\n"
      "func g $( give t )\n";
  const std::vector<std::string> lines = {
      "print t[t[0]][0]",
      "print t[t[t[0] - 1] - 0][1] + t.k[0]",
      "print {{1, {2}}, {3, t[1][0]}, t[|f 0|]}",
      "print {1, {2, 3}, (4, 5), [6], n = {7, {8}}}",
      "print {t[0], t[(0)], t[{0}[0]]}",
      "print t[(1]",
      "print t[1)]",
      "print t[{1]",
      "print t[[0]",
      "print {1, t[1, 2]}",
      "print {1, {2,\n3}, {4\n}}",
      "print t[\n0\n]",
      "print |g|[1][|f 0|] + |f t[|f -1|]|",
      "print {{{{{{{{1}}}}}}}}",
      "print {{{{{{{{1",
      "print t[0 + t[0 + t[0 + t[0]]]]",
  };
  for (const std::string& line : lines) {
    // Padded so that the run is long enough for the one pass when it is allowed.
    const std::string script = prelude + line + std::string(80, ' ') + "\n";
    const std::string padded = prelude + "x = " + std::string(40, '(') + "0" +
                               std::string(40, ')') + " + 0\n" + line + "\n";
    for (const std::string& s : {script, padded}) {
      const std::string scanned = run_with(SIZE_MAX, s);
      EXPECT_EQ(run_with(0, s), scanned) << line;
      EXPECT_EQ(run_with(1, s), scanned) << line;
    }
  }
}

}  // namespace
}  // namespace tarnel
