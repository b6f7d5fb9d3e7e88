// Script-file mode and interactive mode, and the reports of failures that leave a run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/failures.h"
#include "base/log.h"
#include "base/source.h"
#include "core/runtime.h"
#include "driver/driver.h"

namespace tarnel {

namespace {

void print_line(const std::string& line) {
  runtime().write_out(line);
  runtime().write_out("\n");
  runtime().flush_out();
}

// An empty line, then the one-error log of the failure at the driver's own position.
void report(const Text& fn, long ln, std::string message) {
  Log log;
  log.error(std::move(message), make_ref<Position>(ln, fn));
  runtime().write_out("\n");
  print_line(log.as_string());
}

std::string unexpected(std::string_view what) {
  return "unexpected error: \"" + std::string(what) + "\"";
}

// Runs `body` and reports what leaves it: a console interrupt, the depth failure that no
// call caught, or any other failure of the host. The end of the program is not caught.
template <class F>
void guarded(const Text& fn, long ln, F&& body) {
  try {
    body();
  } catch (const ProgramEnd&) {
    throw;
  } catch (const KeyboardInterrupt&) {
    report(fn, ln, "keyboard interrupt");
  } catch (const DepthFailure&) {
    report(fn, ln, unexpected("maximum recursion depth exceeded"));
  } catch (const std::bad_alloc&) {
    report(fn, ln, unexpected("out of memory"));
  } catch (const std::exception& e) {
    report(fn, ln, unexpected(e.what()));
  } catch (...) {
    report(fn, ln, unexpected("unknown failure"));
  }
}

// The whole file, or false with errno set.
bool read_file(int fd, std::string& bytes) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno == EINTR) {
      check_interrupt();
    } else {
      return false;
    }
  }
}

}  // namespace

int script_mode(const std::string& path) {
  const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err =
        fd < 0 ? (path.empty() ? ENOENT : errno) : (S_ISDIR(st.st_mode) ? EISDIR : errno);
    if (fd >= 0) close(fd);
    std::fprintf(stderr, "tarnel: cannot open file '%s': %s\n", path.c_str(), std::strerror(err));
    return 1;
  }
  const Text fn = make_text(path);
  guarded(fn, -1, [&] {
    std::string bytes;
    if (!read_file(fd, bytes))
      throw HostFailure(std::string("cannot read the script: ") + std::strerror(errno));
    run_script(fn, std::move(bytes));
  });
  close(fd);
  runtime().flush_out();
  return 0;
}

void run_script(const Text& fn, std::string bytes) {
  guarded(fn, -1, [&] {
    Status done = run(fn, source_text(std::move(bytes)));
    if (!done.ok()) print_line(done.error()->as_string());
  });
}

int interactive_mode() {
  static const Text fn = make_text("<stdin>");
  print_line("~ Tarnel ~");
  for (;;) {
    bool at_end = false;
    guarded(fn, 1, [&] {
      runtime().write_out("$: ");
      runtime().flush_out();
      std::string line;
      if (!runtime().read_line(line)) {
        at_end = true;
        return;
      }
      Status done = run(fn, std::move(line));
      if (!done.ok()) print_line(done.error()->as_string());
    });
    if (at_end) {
      print_line("");
      return 0;
    }
    runtime().flush_out();
  }
}

}  // namespace tarnel
