#include "driver/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/failures.h"
#include "base/utf8.h"

namespace tarnel {

namespace {

// Written by the handler so that a read waiting in poll wakes up (the self-pipe trick: no
// race between testing the flag and starting to wait).
int wake_pipe[2] = {-1, -1};
pthread_t interpreter_thread;
std::atomic<bool> have_interpreter_thread{false};

void on_interrupt(int) {
  if (have_interpreter_thread.load() && !pthread_equal(pthread_self(), interpreter_thread)) {
    // Another thread caught it: hand it on, so that a blocking call there sees EINTR.
    pthread_kill(interpreter_thread, SIGINT);
    return;
  }
  const int saved = errno;
  interrupt_requested.store(true);
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(wake_pipe[1], &byte, 1);
  }
  errno = saved;
}

void drain_wake_pipe() {
  char buf[64];
  while (read(wake_pipe[0], buf, sizeof buf) > 0) {
  }
}

// Where standard input is read. A console interrupt makes a terminal discard the input it
// holds, so a line that poll reported may be gone when read runs: on a terminal the read goes
// through a description of its own that never blocks (the shell's stays as it was).
int input_fd = STDIN_FILENO;

void open_input() {
  static bool opened = false;
  if (opened) return;
  opened = true;
  if (!isatty(STDIN_FILENO)) return;
  const int fd = open("/proc/self/fd/0", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) input_fd = fd;
}

// Standard input as read so far: bytes from `start` on are not yet handed out, and those
// before `scanned` (when past start) hold no line end, so that a long line is searched once.
std::string pending;
size_t start = 0;
size_t scanned = 0;
bool at_end = false;
bool skip_line_feed = false;  // the last line ended in "\r": a "\n" right after belongs to it

// Waits for input or an interrupt; false at the end of the input.
bool fill() {
  open_input();
  for (;;) {
    check_interrupt();
    pollfd fds[2] = {{input_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int nfds = wake_pipe[0] >= 0 ? 2 : 1;
    if (poll(fds, nfds, -1) < 0) {
      if (errno == EINTR) continue;
      throw HostFailure(std::string("cannot wait for standard input: ") + std::strerror(errno));
    }
    if (nfds == 2 && (fds[1].revents & POLLIN)) {
      drain_wake_pipe();
      continue;  // check_interrupt at the top decides
    }
    if (fds[0].revents & POLLNVAL) return false;  // no standard input at all
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[65536];
    const ssize_t n = read(input_fd, buf, sizeof buf);
    if (n > 0) {
      if (start > 0) {
        pending.erase(0, start);
        scanned = scanned > start ? scanned - start : 0;
        start = 0;
      }
      pending.append(buf, static_cast<size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    if (errno == EBADF || errno == EIO) return false;
    throw HostFailure(std::string("cannot read standard input: ") + std::strerror(errno));
  }
}

void check_utf8(const std::string& line) {
  if (invalid_utf8_at(line) != std::string::npos)
    throw HostFailure("standard input is not valid UTF-8 text");
}

}  // namespace

void install_interrupt_handler() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: blocking calls end with EINTR
  sigaction(SIGINT, &sa, nullptr);
}

void direct_interrupts_here() {
  interpreter_thread = pthread_self();
  have_interpreter_thread.store(true);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool read_line(std::string& line) {
  for (;;) {
    if (skip_line_feed && start < pending.size()) {
      if (pending[start] == '\n') ++start;
      skip_line_feed = false;
    }
    const size_t end = pending.find_first_of("\r\n", std::max(start, scanned));
    if (end != std::string::npos) {
      line.assign(pending, start, end - start);
      skip_line_feed = pending[end] == '\r';
      start = scanned = end + 1;
      if (start == pending.size()) {
        pending.clear();
        start = scanned = 0;
      }
      check_utf8(line);
      return true;
    }
    scanned = pending.size();
    if (!at_end && !fill()) at_end = true;
    if (at_end) {
      if (start >= pending.size()) return false;
      line.assign(pending, start, std::string::npos);
      pending.clear();
      start = scanned = 0;
      check_utf8(line);
      return true;
    }
  }
}

void write_out(std::string_view text) {
  if (text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) output_failed(errno);
}

void flush_out() {
  if (std::fflush(stdout) != 0) output_failed(errno);
}

void output_failed(int err) {
  std::string line = "tarnel: write error: ";
  line += std::strerror(err);
  line += '\n';
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, line.data(), line.size());
  _exit(1);
}

}  // namespace tarnel
