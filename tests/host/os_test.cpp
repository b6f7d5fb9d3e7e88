/*
 * Checks the os module against independent sources on the same host: the uname program, files
 * under /proc and the running program's own ELF header. Successful calls go through OsModule::ok,
 * which also checks the result's position. Values that stay fixed are compared exactly, while free
 * memory and uptime get a tolerance because they move between readings. The tmpdir cases change
 * the environment through EnvOverride, which puts it back after each case.
 */
#include <elf.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "support/call.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarnel {
namespace {

using test::call;
using test::Called;
using test::int_of;
using test::kCallLine;
using test::num;
using test::ScratchDir;
using test::str;
using test::tab;

// What uname prints, without the final line end.
std::string uname_says(std::vector<std::string> options) {
  test::Finished f = test::run_piped({.args = std::move(options), .program = "uname"});
  EXPECT_EQ(f.status, 0);
  while (!f.out.empty() && f.out.back() == '\n') f.out.pop_back();
  return f.out;
}

// Looks up one entry by its name without the colon and converts it from KiB to bytes. Gives -1
// when there is no such entry, a value no real figure can equal.
int64_t meminfo_bytes(const std::string& key) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  int64_t kib;
  std::string rest;
  while (in >> name >> kib) {
    // Drops the unit, if there is one, so that the next round starts at the beginning of a line.
    std::getline(in, rest);
    if (name == key + ":") return kib * 1024;
  }
  return -1;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets environment variables for one test and puts the old values back.
class EnvOverride {
 public:
  void set(const char* name, const std::optional<std::string>& value) {
    // Only the first change of a name is saved; a second one would otherwise store the test's own
    // value as the old one.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // nullopt records that the variable was unset, so the destructor removes it instead of
      // leaving it empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvOverride() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class OsModule : public ::testing::Test {
 protected:
  // A call that must succeed; every member gives its value at the call's position.
  Token ok(std::string_view name, std::vector<Token> args = {}) {
    Called c = test::ok("os", name, std::move(args));
    EXPECT_EQ(c.token().pos, c.pos) << name;
    return c.token();
  }
};

TEST_F(OsModule, SystemRunsTheLineThroughTheShellAndGivesItsStatus) {
  ScratchDir dir;
  // The shell answers 127 for an unknown command. A shell that is itself ended by a signal counts
  // as 128 plus its number, so SIGTERM gives 143. The arithmetic case passes only if a shell
  // expands the line.
  struct Case {
    std::string command;
    int64_t status;
  } cases[] = {
      {"true", 0},
      {"", 0},
      {"exit 3", 3},
      {"false", 1},
      {"no-such-command-anywhere 2>/dev/null", 127},
      {"kill -TERM $$", 128 + 15},
      {"test \"$((6 * 7))\" = 42", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Token r = ok("system", {str(c.command, 2)});
    EXPECT_EQ(int_of(r), c.status);
  }
  // It returns once the command has ended: its last effect is already there.
  const std::string mark = dir / "mark";
  EXPECT_EQ(int_of(ok("system", {str("sleep 0.2; echo done > '" + mark + "'")})), 0);
  EXPECT_EQ(slurp(mark), "done\n");
}

TEST_F(OsModule, SystemRefusesAnythingButAText) {
  struct Case {
    std::vector<Token> args;
    long line;
  } cases[] = {
      {{}, kCallLine},  // the filled-in 0 sits at the call position
      {{num(5, 2)}, 2},
      {{tab(make_table(), 3)}, 3},
  };
  for (auto& c : cases) {
    Called r = call("os", "system", c.args);
    ASSERT_FALSE(r.ok());
    // The text says "delay" although the member is system.
    EXPECT_EQ(r.message(), "operand type for delay argument must be a string");
    EXPECT_EQ(r.log->pos, c.line == kCallLine ? r.pos : c.args[0].pos);
    EXPECT_EQ(r.line(), c.line);
  }
}

TEST_F(OsModule, SystemRunsNothingOfACommandHoldingNul) {
  ScratchDir dir;
  const std::string mark = dir / "mark";
  std::string line = "touch '" + mark + "'" + std::string(1, '\0') + "; rm -rf /nonexistent";
  EXPECT_TRUE(test::holds(test::failure_of("os", "system", {str(line)}), "NUL character"));
  struct stat st;
  // The touch comes before the NUL, so running even the part up to it would have left this file.
  EXPECT_NE(::stat(mark.c_str(), &st), 0);
}

TEST_F(OsModule, NamesAndReleaseAreTheHostsOwn) {
  Token platform = ok("platform");
  EXPECT_EQ(platform.type, TokType::Str);
  // uname prints the system name, release and version in this order, separated by spaces, whatever
  // the order of its options.
  EXPECT_EQ(platform.text(), uname_says({"-s", "-r", "-v"}));
  EXPECT_EQ(ok("release").text(), uname_says({"-r"}));
  // Extra arguments are dropped before the member runs.
  Token hostname = ok("hostname", {num(1), num(2)});
  EXPECT_EQ(hostname.text(), uname_says({"-n"}));
  EXPECT_EQ(ok("endianness").text(), "little");
}

TEST_F(OsModule, ArchIsTheBitWidthAndFormatOfThisProgram) {
  // The running program's own header says what it is.
  unsigned char ident[EI_NIDENT] = {};
  // The first EI_NIDENT bytes have the same layout in 32-bit and 64-bit files, so they can be read
  // before the class is known.
  std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(ident), EI_NIDENT);
  // The literal is split because E is a hex digit and would be taken into the \x7f escape.
  ASSERT_EQ(std::string(reinterpret_cast<char*>(ident), 4),
            "\x7f"
            "ELF");
  const std::string bits = ident[EI_CLASS] == ELFCLASS64 ? "64bit" : "32bit";

  Token arch = ok("arch");
  ASSERT_EQ(arch.type, TokType::Table);
  const auto& entries = arch.value.as_table()->table;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key.as_int().small(), 0);
  EXPECT_EQ(entries[0].value.as_str(), bits);
  EXPECT_EQ(entries[1].key.as_int().small(), 1);
  EXPECT_EQ(entries[1].value.as_str(), "ELF");
}

TEST_F(OsModule, MemoryFiguresComeFromMeminfoInBytes) {
  Token total = ok("totalmem");
  EXPECT_EQ(int_of(total), meminfo_bytes("MemTotal"));

  const int64_t before = meminfo_bytes("MemAvailable");
  const int64_t free = int_of(ok("freemem"));
  const int64_t after = meminfo_bytes("MemAvailable");
  // Other processes move it a little between the readings.
  const int64_t slack = 64 << 20;
  // Available memory can rise or fall between the readings, so the bounds use the smaller and the
  // larger of the two, not their order in time.
  EXPECT_GE(free, std::min(before, after) - slack);
  EXPECT_LE(free, std::max(before, after) + slack);
  EXPECT_GT(free, 0);
  EXPECT_LE(free, int_of(total));
}

TEST_F(OsModule, UptimeIsWholeSecondsSinceBoot) {
  double proc_uptime = 0;
  std::ifstream("/proc/uptime") >> proc_uptime;
  Token up = ok("uptime");
  ASSERT_TRUE(up.value.is_int());
  // Boot time is counted in whole seconds, and the readings are moments apart.
  EXPECT_NEAR(double(int_of(up)), proc_uptime, 2.0);
}

TEST_F(OsModule, TmpdirFollowsTheEnvironmentToAUsableDirectory) {
  ScratchDir a, b;
  const std::string file = a / "plain";
  std::ofstream(file) << "x";
  using Env = std::optional<std::string>;
  // TMPDIR is preferred to TEMP when both are usable. A variable that is empty or names a missing
  // path or a plain file is passed over, trailing slashes are dropped, and /tmp remains when
  // nothing is set.
  struct Case {
    Env tmpdir, temp, tmp;
    std::string want;
  } cases[] = {
      {a.path(), b.path(), std::nullopt, a.path()},
      {a.path() + "//", std::nullopt, std::nullopt, a.path()},
      {a / "missing", b.path(), std::nullopt, b.path()},
      {file, std::nullopt, b.path(), b.path()},
      {std::string(), std::nullopt, a.path(), a.path()},
      {std::nullopt, std::nullopt, std::nullopt, "/tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // Built inside the loop, so each case starts from the original environment. All cases run in
    // one process, so the member must read the variables at each call and not keep an earlier
    // answer.
    EnvOverride env;
    env.set("TMPDIR", c.tmpdir);
    env.set("TEMP", c.temp);
    env.set("TMP", c.tmp);
    Token r = ok("tmpdir");
    EXPECT_EQ(r.text(), c.want);
  }
}

}  // namespace
}  // namespace tarnel
