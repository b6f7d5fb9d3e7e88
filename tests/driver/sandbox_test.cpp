// Scripts run in a sandbox, as the fuzz targets run them: each from a fresh global state, with
// a chosen set of modules, cut short when they run too long, never ending the process.
#include "driver/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/process.h"

namespace tarnel {
namespace {

SandboxLimits limits(std::vector<std::string> modules = {"math", "string", "table", "program"}) {
  SandboxLimits l;
  l.modules = std::move(modules);
  l.max_checks = 100000;
  l.max_time = std::chrono::seconds(20);
  return l;
}

// The same output as the interpreter itself gives for the script file (whose standard input
// is empty), in a sandbox that offers the same modules.
TEST(Sandbox, RunsAScriptAsScriptModeDoes) {
  char tmpl[] = "/tmp/tarnel-sandbox-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  struct Case {
    std::string script;
    bool ended;
  };
  const Case cases[] = {
      {"print 'hi'\nprint 1 + 2\n", false},
      {"print 'before'\nnope 1\nprint 'after'\n", false},
      {"load program\nprint 'bye'\nprogram.exit\nprint 'never'\n", true},
      {"print 'bye'\nexit\nprint 'never'\n", true},
      {"x = |input 'name? '|\n", false},
      {"print 'a\xff'\n", false},
      {"func f n $( f n + 1 )\nf 1\n", false},
  };
  for (const Case& c : cases) {
    std::ofstream(dir + "/x.trn", std::ios::binary) << c.script;
    test::Finished want = test::run_piped({"x.trn"}, "", dir);
    SandboxRun run = run_sandboxed("x.trn", c.script, limits());
    EXPECT_EQ(run.output, want.out) << c.script;
    EXPECT_EQ(run.ended, c.ended) << c.script;
  }
  std::string cmd = "rm -rf '" + dir + "'";
  [[maybe_unused]] int rc = std::system(cmd.c_str());
}

TEST(Sandbox, OnlyTheChosenModulesLoad) {
  SandboxRun run =
      run_sandboxed("x.trn", "load math\nprint math.pi > 3\nload os\n", limits({"math"}));
  EXPECT_EQ(run.output, "1\nx.trn:3:print: error: no module name 'os'\n");
  run = run_sandboxed("x.trn", "load math\n", limits({}));
  EXPECT_EQ(run.output, "x.trn:1:main: error: no module name 'math'\n");
}

TEST(Sandbox, EveryRunStartsFromTheStateThatStartUpMakes) {
  run_sandboxed("x.trn", "load table, program\nx = 5\nprint = 7\n", limits());
  SandboxRun run =
      run_sandboxed("x.trn", "load program\nprint x\nprint |program.modules|\n", limits());
  EXPECT_EQ(run.output, "0\n{0 = 'program'}\n");
}

TEST(Sandbox, ARunThatGoesOnTooLongEndsAsInterrupted) {
  const std::string interrupted = "\nx.trn:-1: error: keyboard interrupt\n";
  SandboxLimits few = limits();
  few.max_checks = 1000;
  EXPECT_EQ(run_sandboxed("x.trn", "loop $( )\n", few).output, interrupted);
  EXPECT_EQ(run_sandboxed("x.trn", "func f $( f )\nloop $( fcall f, {} )\n", few).output,
            interrupted);
  SandboxLimits brief = limits();
  brief.max_time = std::chrono::milliseconds(50);
  EXPECT_EQ(run_sandboxed("x.trn", "load program\nprogram.delay 100000\n", brief).output,
            interrupted);
  // The next run has its whole budget again.
  EXPECT_EQ(run_sandboxed("x.trn", "print 1\n", few).output, "1\n");
}

TEST(Sandbox, RecursionReachesTheDepthErrorOnTheInterpreterStack) {
  SandboxRun run = run_sandboxed("x.trn", "func down n $( down n + 1 )\ndown 0\n", limits());
  EXPECT_EQ(run.output, "x.trn:1:down: error: maximum recursion depth exceeded\n");
}

}  // namespace
}  // namespace tarnel
