// Runs build/tarnel, or another program, as a child: through pipes (Piped, run_piped) or on a
// pseudo-terminal (Pty).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/pipe_signal.h"

namespace tarnel::test {

// No test waits this long unless something hangs; it is a guard, not a measure.
inline constexpr int kPatienceMs = 60000;

// What a child runs and in what: build/tarnel unless another program is named.
struct Child {
  std::vector<std::string> args = {};
  std::string dir = "";                 // its working directory; empty: the test's own
  std::string input = "";               // its whole standard input
  bool no_stdin = false;                // no standard input at all
  std::vector<std::string> env = {};    // "NAME=VALUE" set, "NAME" alone unset, the rest inherited
  std::string program = TARNEL_BINARY;  // a name without "/" is looked up on PATH
};

// A child's command line, environment and working directory, made before the fork: a test
// process may run other threads, so the child does nothing but start the program.
class Command {
 public:
  explicit Command(const Child& c) : program_(c.program), dir_(c.dir) {
    words_.push_back(c.program);
    words_.insert(words_.end(), c.args.begin(), c.args.end());
    for (char** e = environ; *e; ++e) vars_.emplace_back(*e);
    for (const std::string& change : c.env) {
      const std::string name = change.substr(0, change.find('='));
      std::erase_if(vars_, [&](const std::string& v) { return v.starts_with(name + "="); });
      if (change.find('=') != std::string::npos) vars_.push_back(change);
    }
    for (std::string& w : words_) argv_.push_back(w.data());
    argv_.push_back(nullptr);
    for (std::string& v : vars_) envp_.push_back(v.data());
    envp_.push_back(nullptr);
  }
  [[noreturn]] void exec() const {
    if (!dir_.empty() && chdir(dir_.c_str()) != 0) _exit(126);
    execvpe(program_.c_str(), argv_.data(), envp_.data());
    _exit(127);
  }

 private:
  std::string program_, dir_;
  std::vector<std::string> words_, vars_;
  std::vector<char*> argv_, envp_;
};

struct Finished {
  std::string out, err;
  int status = -1;  // exit status, or -1 when the child did not exit normally
};

// A run with pipes for its standard streams, going on beside the test until finish. What it
// writes before finish waits in the pipes.
class Piped {
 public:
  explicit Piped(const Child& child) : input_(child.input) {
    Command command(child);
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
      ADD_FAILURE() << "cannot make the pipes for a child";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      if (child.no_stdin)
        close(0);
      else
        dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      command.exec();
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (input_.empty()) close_fd(in_);
  }
  ~Piped() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int* fd : {&in_, &out_, &err_}) close_fd(*fd);
  }
  Piped(const Piped&) = delete;
  Piped& operator=(const Piped&) = delete;

  pid_t pid() const { return pid_; }
  void interrupt() const { kill(pid_, SIGINT); }

  // Feeds the input, reads both outputs to their end and waits for the exit. A child still
  // going after the patience is killed, and the test fails.
  Finished finish() {
    Finished f;
    if (pid_ <= 0) return f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    size_t written = 0;
    while (out_ >= 0 || err_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {in_, POLLOUT, 0}};
      if (left.count() <= 0 || poll(fds, 3, int(left.count())) <= 0) {
        ADD_FAILURE() << "the child was still running after " << kPatienceMs << " ms";
        kill(pid_, SIGKILL);
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !fds[i].revents) continue;
        char buf[4096];
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0)
          (i == 0 ? f.out : f.err).append(buf, size_t(n));
        else
          close_fd(i == 0 ? out_ : err_);
      }
      if (in_ >= 0 && fds[2].revents) {
        // The child may end or close its input before taking all of it.
        NoBrokenPipeSignal no_signal;
        const ssize_t n = write(in_, input_.data() + written, input_.size() - written);
        if (n > 0) written += size_t(n);
        if (n <= 0 || written == input_.size()) close_fd(in_);
      }
    }
    for (int* fd : {&in_, &out_, &err_}) close_fd(*fd);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
  }

 private:
  static void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  std::string input_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
};

// Runs to the end.
inline Finished run_piped(const Child& child) { return Piped(child).finish(); }
// Runs build/tarnel to the end with `input` as standard input (with none at all: no_stdin).
inline Finished run_piped(const std::vector<std::string>& args, const std::string& input,
                          const std::string& dir = "", bool no_stdin = false) {
  return run_piped(Child{.args = args, .dir = dir, .input = input, .no_stdin = no_stdin});
}

// An interactive session on a pseudo-terminal, read and written like a person at it.
class Pty {
 public:
  explicit Pty(const std::vector<std::string>& args, const std::string& dir = "") {
    Command command(Child{.args = args, .dir = dir});
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) command.exec();
  }
  ~Pty() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0; }
  void send(const std::string& text) {
    [[maybe_unused]] ssize_t n = write(master_, text.data(), text.size());
  }
  // Reads until `text` appears after what earlier expects consumed; false if it never does.
  bool expect(const std::string& text) {
    for (;;) {
      size_t at = seen_.find(text, cursor_);
      if (at != std::string::npos) {
        cursor_ = at + text.size();
        return true;
      }
      if (!read_some()) {
        std::fprintf(stderr, "never saw [%s] in:\n%s\n", text.c_str(), seen_.c_str());
        return false;
      }
    }
  }
  // Everything after the last expect, once the child has closed the terminal.
  std::string rest() {
    while (read_some()) {
    }
    return seen_.substr(cursor_);
  }
  // The child's exit status (-1 when it did not exit normally).
  int wait() {
    rest();
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid() const { return pid_; }
  const std::string& transcript() const { return seen_; }

 private:
  bool read_some() {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, kPatienceMs) <= 0) return false;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    seen_.append(buf, size_t(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string seen_;
  size_t cursor_ = 0;
};

}  // namespace tarnel::test
