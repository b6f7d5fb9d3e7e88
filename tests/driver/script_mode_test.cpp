// Script-file mode: exit statuses, files that cannot be opened, interrupts.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/process.h"
#include "support/scratch.h"

namespace tarnel::test {
namespace {

// Runs the built interpreter as a child process on scripts written into the fixture's scratch
// directory, and checks its output and exit status. Runs that need no terminal go through
// run_piped, which returns once the child has ended. The interrupt tests hold a Pty session
// instead and keep to one order: expect output that shows how far the script has come, interrupt,
// expect the message, then wait for the status.
class ScriptMode : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    return dir.write(name, text);
  }
  ScratchDir dir;
};

TEST_F(ScriptMode, AFileThatCannotBeOpenedIsStatusOneAndAMessageOnStandardError) {
  mkdir((dir / "folder").c_str(), 0755);
  write("locked.trn", "print 1\n");
  chmod((dir / "locked.trn").c_str(), 0);
  const bool root = geteuid() == 0;  // root reads whatever the mode says
  // Four ways to fail: no such file, a directory, an empty name passed on as a real argument, and
  // a file without permissions.
  for (std::string path : {"missing.trn", "folder", "", "locked.trn"}) {
    if (path == "locked.trn" && root) continue;
    Finished f = run_piped({path}, "", dir.path());
    EXPECT_EQ(f.status, 1) << path;
    EXPECT_EQ(f.out, "") << path;
    EXPECT_NE(f.err.find("cannot open"), std::string::npos) << path << ": " << f.err;
  }
}

TEST_F(ScriptMode, StatusIsZeroAfterErrorsAndFurtherArgumentsAreIgnored) {
  write("fails.trn", "print 'before'\nerror 'stop here'\nprint 'after'\n");
  Finished f = run_piped({"fails.trn", "ignored", "also ignored"}, "", dir.path());
  EXPECT_EQ(f.out, "before\nfails.trn:2:error: error: stop here\n");
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.status, 0);
}

TEST_F(ScriptMode, ThePathIsShownAsGiven) {
  write("named.trn", "\n\nnope 1\n");
  Finished f = run_piped({"./named.trn"}, "", dir.path());
  EXPECT_EQ(f.out, "./named.trn:3:main: error: undefined name 'nope'\n");
}

TEST_F(ScriptMode, InterruptDuringALoopReportsAtLineMinusOneAndEndsWithStatusZero) {
  write("endless.trn", "print 'go'\nloop $( )\nprint 'never'\n");
  Pty tty({"endless.trn"}, dir.path());
  ASSERT_TRUE(tty.expect("go\r\n"));
  kill(tty.pid(), SIGINT);
  ASSERT_TRUE(tty.expect("\r\nendless.trn:-1: error: keyboard interrupt\r\n"));
  EXPECT_EQ(tty.wait(), 0);
  // wait has read to the end without moving the cursor, so rest still returns whatever followed
  // the message, such as a stray 'never'.
  EXPECT_EQ(tty.rest(), "");
}

TEST_F(ScriptMode, InterruptWhileInputWaits) {
  write("asks.trn", "x = |input 'say: '|\nprint 'never'\n");
  Pty tty({"asks.trn"}, dir.path());
  ASSERT_TRUE(tty.expect("say: "));
  // The Ctrl-C byte goes in through the terminal, as a key press would, where the loop test
  // signals the process directly.
  tty.send("\x03");
  ASSERT_TRUE(tty.expect("\r\nasks.trn:-1: error: keyboard interrupt\r\n"));
  EXPECT_EQ(tty.wait(), 0);
}

// True once a thread of `pid` is inside openat: the moment an interrupt must cut it short.
bool waits_in_open(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  // The trailing space makes the whole number match, so that 25 would not pass for 257.
  const std::string want = std::to_string(SYS_openat) + " ";
  for (int i = 0; i < kPatienceMs / 10; ++i) {
    if (DIR* d = opendir(tasks.c_str())) {
      bool found = false;
      while (dirent* e = readdir(d)) {
        std::string call;
        // An entry with no readable syscall file leaves call empty, which cannot match.
        std::getline(std::ifstream(tasks + "/" + e->d_name + "/syscall"), call);
        if (call.rfind(want, 0) == 0) found = true;
      }
      closedir(d);
      if (found) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Opening a FIFO waits for a peer that never comes: the interrupt is a keyboard interrupt, not
// a failure of the open.
TEST_F(ScriptMode, InterruptWhileAFileMemberWaitsToOpen) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (std::string call : {"file.read 'fifo'", "file.readlines 'fifo'", "file.write 'fifo', 'x'",
                           "file.append 'fifo', 'x'"}) {
    write("opens.trn", "load file\nprint 'go'\n" + call + "\nprint 'never'\n");
    Pty tty({"opens.trn"}, dir.path());
    ASSERT_TRUE(tty.expect("go\r\n")) << call;
    // The line 'go' only proves that the print ran; a signal sent before the open blocks would not
    // test cutting it short.
    ASSERT_TRUE(waits_in_open(tty.pid())) << call;
    kill(tty.pid(), SIGINT);
    EXPECT_TRUE(tty.expect("\r\nopens.trn:-1: error: keyboard interrupt\r\n")) << call;
    EXPECT_EQ(tty.wait(), 0) << call;
    EXPECT_EQ(tty.rest(), "") << call;
  }
}

TEST_F(ScriptMode, StandardInputFeedsInput) {
  write("echo.trn", "a = |input 'first? '|\nb = |input 'second? '|\nprint b + a\n");
  // The first line ends in a carriage return and newline, the second in neither, and none of that
  // may reach the values: b + a is 'two' + 'one'.
  Finished f = run_piped({"echo.trn"}, "one\r\ntwo", dir.path());
  EXPECT_EQ(f.out, "first? second? twoone\n");
  EXPECT_EQ(f.status, 0);
}

}  // namespace
}  // namespace tarnel::test
