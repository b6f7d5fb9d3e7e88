// Runs build/tarnel as a child: through pipes (Piped) or on a pseudo-terminal (Pty).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tarnel::testing {

// No test waits this long unless something hangs; it is a guard, not a measure.
inline constexpr int kPatienceMs = 60000;

[[noreturn]] inline void exec_tarnel(const std::vector<std::string>& args, const std::string& dir) {
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  static std::string bin = TARNEL_BINARY;
  argv.push_back(bin.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  _exit(127);
}

struct Finished {
  std::string out, err;
  int status = -1;  // exit status, or -1 when the child did not exit normally
};

// Runs to the end with `input` as standard input (with none at all: no_stdin).
inline Finished run_piped(const std::vector<std::string>& args, const std::string& input,
                          const std::string& dir = "", bool no_stdin = false) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    if (no_stdin) close(0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    exec_tarnel(args, dir);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  Finished f;
  for (;;) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    if (poll(fds, in[1] >= 0 ? 3 : 2, kPatienceMs) <= 0) break;
    bool open = false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0) continue;
      if (fds[i].revents) {
        char buf[4096];
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) (i == 0 ? f.out : f.err).append(buf, size_t(n));
        if (n <= 0) {
          close(fds[i].fd);
          (i == 0 ? out[0] : err[0]) = -1;
          continue;
        }
      }
      open = true;
    }
    if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += size_t(n);
      if (n <= 0 || written == input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
    if (!open) break;
  }
  if (in[1] >= 0) close(in[1]);
  if (out[0] >= 0) close(out[0]);
  if (err[0] >= 0) close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return f;
}

// An interactive session on a pseudo-terminal, read and written like a person at it.
class Pty {
 public:
  explicit Pty(const std::vector<std::string>& args, const std::string& dir = "") {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) exec_tarnel(args, dir);
  }
  ~Pty() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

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

}  // namespace tarnel::testing
