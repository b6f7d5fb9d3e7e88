// The console as a pipeline sees it: standard output that cannot be written, and long lines on
// standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "support/process.h"

namespace tarnel::test {
namespace {

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarnel-console-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    return name;
  }
  std::string dir_;
};

enum class Out { DevFull, ClosedPipe };

struct Ended {
  std::string err;
  int status = -1;  // exit status, or -1 when the child did not exit normally
  int signal = 0;   // the signal that ended it, if one did
};

// Runs with standard input from /dev/null and standard output going to `out`: /dev/full, or a
// pipe whose reader is gone before the child starts; SIGPIPE ignored or at its default.
Ended run_into(Out out, bool ignore_sigpipe, const std::vector<std::string>& args,
               const std::string& dir) {
  int pipe_out[2], err[2];
  if (pipe(pipe_out) || pipe(err)) return {};
  close(pipe_out[0]);
  const Command command(Child{.args = args, .dir = dir});
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (out == Out::DevFull) {
      int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
    } else {
      dup2(pipe_out[1], 1);
    }
    dup2(err[1], 2);
    command.exec();
  }
  close(pipe_out[1]);
  close(err[1]);
  Ended e;
  bool hangs = false;
  for (;;) {
    pollfd fd = {err[0], POLLIN, 0};
    if (poll(&fd, 1, kPatienceMs) <= 0) {
      hangs = true;
      break;
    }
    char buf[4096];
    ssize_t n = read(err[0], buf, sizeof buf);
    if (n <= 0) break;
    e.err.append(buf, size_t(n));
  }
  close(err[0]);
  if (hangs) kill(pid, SIGKILL);  // what the test then reports as a wrong status
  int status = 0;
  waitpid(pid, &status, 0);
  if (hangs) return e;
  if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

TEST_F(Console, AFailedWriteToStandardOutputIsStatusOneAndOneLineOnStandardError) {
  write("once.trn", "print 'hello'\n");
  write("endless.trn", "loop $( print 'more and more' )\n");
  write("exits.trn", "load program\nprint 'bye'\nprogram.exit\n");
  write("asks.trn", "x = |input 'name? '|\n");
  const std::string full = "tarnel: write error: No space left on device\n";
  const std::string broken = "tarnel: write error: Broken pipe\n";
  struct Case {
    Out out;
    std::vector<std::string> args;  // none: the interactive mode, whose banner fails
    std::string err;
  };
  const Case cases[] = {
      {Out::DevFull, {"once.trn"}, full},
      {Out::DevFull, {"endless.trn"}, full},
      {Out::DevFull, {"exits.trn"}, full},
      {Out::DevFull, {"asks.trn"}, full},
      {Out::DevFull, {}, full},
      {Out::ClosedPipe, {"once.trn"}, broken},
      {Out::ClosedPipe, {"endless.trn"}, broken},
      {Out::ClosedPipe, {"exits.trn"}, broken},
      {Out::ClosedPipe, {}, broken},
  };
  for (const Case& c : cases) {
    const std::string name = c.args.empty() ? "interactive" : c.args[0];
    Ended e = run_into(c.out, /*ignore_sigpipe=*/true, c.args, dir_);
    EXPECT_EQ(e.status, 1) << name;
    EXPECT_EQ(e.err, c.err) << name;
  }
}

// The standard tools' way: a reader that goes away ends the writer by the signal.
TEST_F(Console, AClosedPipeEndsTheProcessBySigpipeAtItsDefault) {
  write("endless.trn", "loop $( print 'more and more' )\n");
  for (std::vector<std::string> args : {std::vector<std::string>{"endless.trn"}, {}}) {
    Ended e = run_into(Out::ClosedPipe, /*ignore_sigpipe=*/false, args, dir_);
    EXPECT_EQ(e.signal, SIGPIPE);
    EXPECT_EQ(e.err, "");
  }
}

// A line far longer than any read of standard input, given whole to input and to the prompt
// (reading it used to take time growing with the square of its length).
TEST_F(Console, AVeryLongLineOfStandardInputIsReadWhole) {
  const std::string line(32 << 20, 'y');
  write("reads.trn", "x = |input ''|\nprint |len x|\nprint |input ''|\n");
  Finished f = run_piped({"reads.trn"}, line + "\nnext\n", dir_);
  EXPECT_EQ(f.out, std::to_string(line.size()) + "\nnext\n");
  EXPECT_EQ(f.status, 0);

  Finished i = run_piped({}, "x = '" + line + "'\nprint |len x|\n", dir_);
  EXPECT_EQ(i.out, "~ Tarnel ~\n$: $: " + std::to_string(line.size()) + "\n$: \n");
  EXPECT_EQ(i.status, 0);
}

// Ctrl-C during one long built-in step (a repetition, a split, a replacement, a case mapping)
// ends it, not only the statement after it.
TEST_F(Console, AnInterruptEndsALongBuiltInStep) {
  const std::string text = "x = 'ab,' * 300000000\n";
  for (std::string step :
       {"y = 'ab,' * 350000000", "y = |string.split x, ','|", "y = |string.replace x, ',', ';;'|",
        "y = |string.upper x|", "y = |string.split x, ''|"}) {
    write("long.trn", "load string\n" + text + "print 'go'\n" + step + "\nprint 'never'\n");
    Pty tty({"long.trn"}, dir_);
    ASSERT_TRUE(tty.expect("go\r\n")) << step;
    kill(tty.pid(), SIGINT);
    EXPECT_TRUE(tty.expect("\r\nlong.trn:-1: error: keyboard interrupt\r\n")) << step;
    EXPECT_EQ(tty.wait(), 0) << step;
  }
}

}  // namespace
}  // namespace tarnel::test
