// Memory bounded by the input, not by the input times the nesting: long expressions around a
// deep recursion, and indexes and table literals nested a million deep, reach their orderly
// errors within a small address space, and bodies nested to half the depth limit run there.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>

#include "base/limits.h"
#include "base/sanitizer.h"
#include "support/process.h"

namespace tarnel::test {
namespace {

// The interpreter thread's stack takes 1 GiB of address space by itself.
constexpr rlim_t kAddressSpace = rlim_t(2560) << 20;

// Standard output of `tarnel x.trn` run in dir under the address-space limit (the sanitizer
// reserves terabytes of address space for itself: there the limit is left out).
std::string run_in(const std::string& dir) {
  int out[2];
  if (pipe(out)) return "";
  const Command command(Child{.args = {"x.trn"}, .dir = dir});
  pid_t pid = fork();
  if (pid == 0) {
#ifndef TARNEL_ADDRESS_SANITIZER
    rlimit limit{kAddressSpace, kAddressSpace};
    setrlimit(RLIMIT_AS, &limit);
#endif
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    command.exec();
  }
  close(out[1]);
  std::string got;
  for (;;) {
    pollfd fd = {out[0], POLLIN, 0};
    if (poll(&fd, 1, kPatienceMs) <= 0) break;
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  close(out[0]);
  kill(pid, SIGKILL);  // only if it still runs
  waitpid(pid, nullptr, 0);
  return got;
}

// Standard output of the script run under the address-space limit.
std::string run_limited(const std::string& script) {
  char tmpl[] = "/tmp/tarnel-memory-XXXXXX";
  if (!mkdtemp(tmpl)) return "no scratch directory";
  const std::string dir = tmpl;
  std::ofstream(dir + "/x.trn", std::ios::binary) << script;
  std::string got = run_in(dir);
  std::string cmd = "rm -rf '" + dir + "'";
  [[maybe_unused]] int rc = std::system(cmd.c_str());
  return got;
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Memory, DeepNestingAndLongExpressionsStayWithinASmallAddressSpace) {
  const size_t million = 1000000;
  struct Case {
    std::string name, script, out;
  };
  const Case cases[] = {
      {"a call after 20,000 signs, at every level of a recursion",
       "func down n $( give " + repeat("- ", 20000) + "|down n + 1| )\ndown 0\n",
       "x.trn:1:down: error: maximum recursion depth exceeded\n"},
      {"a call after 1,000 terms, recursing again and again",
       "func down n $( give " + repeat("0 + ", 1000) +
           "|down n + 1| )\nloop 5 $( fcall down, {0} )\ndown 0\n",
       "x.trn:1:down: error: maximum recursion depth exceeded\n"},
      {"indexes nested a million deep",
       "t = {1}\nx = " + repeat("t[", million) + "0" + repeat("]", million) + "\n",
       "x.trn:2:main: error: expression nested too deeply\n"},
      {"table literals nested a million deep",
       "x = " + repeat("{", million) + repeat("}", million) + "\n",
       "x.trn:1:main: error: expression nested too deeply\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(run_limited(c.script), c.out) << c.name;
}

// Each body is parsed when it first runs, inside the one around it: when every level copied
// the tokens of the levels within, this took gigabytes.
TEST(Memory, DeeplyNestedBodiesStayWithinASmallAddressSpace) {
  const size_t d = kMaxDepth / 2;
  struct Case {
    std::string name, open, close;
  };
  const Case cases[] = {
      {"if bodies", "if 1 $(\n", ")\n"},
      {"else bodies", "if 0 $( ) else $(\n", ")\n"},
      {"loop bodies", "loop 1 $(\n", ")\n"},
      {"function bodies, each defined and called in the one around it", "func f $(\n", ")\nf\n"},
  };
  for (const Case& c : cases) {
    const std::string script = repeat(c.open, d) + "print \"deep\"\n" + repeat(c.close, d);
    EXPECT_EQ(run_limited(script), "deep\n") << c.name;
  }
}

}  // namespace
}  // namespace tarnel::test
