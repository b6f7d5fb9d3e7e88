#include "base/textfile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/failures.h"
#include "base/pipe_signal.h"
#include "base/source.h"
#include "base/utf8.h"

namespace tarnel {

namespace {

[[noreturn]] void fail_path(std::string_view what, std::string_view path, int err) {
  throw HostFailure(std::string(what) + " '" + std::string(path) + "': " + std::strerror(err));
}

// open(2) would silently stop at a NUL; such a path names no file we could mean.
std::string checked_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos)
    throw HostFailure("cannot open a path holding a NUL character");
  return std::string(path);
}

// Opening a FIFO waits for its other end: a console interrupt ends the wait as an interrupt,
// any other signal lets it go on.
int open_file(const std::string& path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
    check_interrupt();
  }
}

// Closes on every way out; close() reports its own failure where the caller asks.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Returns the errno of the failed write, or 0 once every byte is out.
int write_all(int fd, std::string_view data) {
  NoBrokenPipeSignal no_signal;
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // An interrupt waits for the next statement: stopping here would leave half a file.
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(size_t(n));
  }
  return 0;
}

}  // namespace

bool is_regular_file(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return false;
  struct stat st;
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> read_text_file(std::string_view path) {
  const std::string p = checked_path(path);
  Fd fd(open_file(p, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail_path("cannot open", path, errno);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) fail_path("cannot read", path, errno);
  // open() takes a directory for reading; only read() would refuse it, less clearly.
  if (S_ISDIR(st.st_mode)) fail_path("cannot read", path, EISDIR);

  std::string raw;
  if (S_ISREG(st.st_mode) && st.st_size > 0) raw.reserve(size_t(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) {
        check_interrupt();
        continue;
      }
      fail_path("cannot read", path, errno);
    }
    if (n == 0) break;
    raw.append(buf, size_t(n));
  }
  fd.close();

  if (size_t at = invalid_utf8_at(raw); at != std::string::npos)
    throw HostFailure("cannot read '" + p + "': not valid UTF-8 (" +
                      describe_invalid_byte(raw, at) + ")");
  // Line ends of any host read as one line feed.
  return to_line_feeds(std::move(raw));
}

void create_text_file(std::string_view path) {
  const std::string p = checked_path(path);
  Fd fd(open_file(p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) fail_path("cannot create", path, errno);
  if (fd.close() != 0) fail_path("cannot close", path, errno);
}

bool write_text_file(std::string_view path, std::string_view text, WriteMode mode,
                     void (*before_device)()) {
  const std::string p = checked_path(path);
  // Checked before the open, so that a text we cannot write never empties the file.
  if (size_t at = invalid_utf8_at(text); at != std::string_view::npos)
    throw HostFailure("cannot write '" + p + "': the text is not valid UTF-8 at offset " +
                      std::to_string(at));
  const int flags =
      O_WRONLY | O_CREAT | O_CLOEXEC | (mode == WriteMode::Append ? O_APPEND : O_TRUNC);
  Fd fd(open_file(p, flags, 0666));
  if (fd.get() < 0) {
    if (errno == ENOENT) return false;
    fail_path("cannot open", path, errno);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) fail_path("cannot write", path, errno);
  if (!S_ISREG(st.st_mode) && before_device) before_device();
  // The host's line end is the line feed: the text goes out as it is.
  if (int err = write_all(fd.get(), text)) {
    // No half-written file: an append is undone, a replaced file is left empty. Should the
    // undo fail too, the write's failure is still the one to report.
    if (S_ISREG(st.st_mode)) {
      int undone = ::ftruncate(fd.get(), mode == WriteMode::Append ? st.st_size : 0);
      (void)undone;
    }
    fail_path("cannot write", path, err);
  }
  if (fd.close() != 0) fail_path("cannot close", path, errno);
  return true;
}

}  // namespace tarnel
