// Start-up: the global state, the console interrupt, and the interpreter's thread.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/limits.h"
#include "base/sanitizer.h"
#include "builtins/modules.h"
#include "core/builtin.h"
#include "core/runtime.h"
#include "core/vartable.h"
#include "driver/console.h"
#include "driver/driver.h"
#include "driver/modules.h"
#include "driver/sandbox.h"
#include "eval/evaluate.h"

// Defined only in the instrumented step of a profile-guided build, whose counts a normal exit
// writes and _exit skips.
extern "C" [[gnu::weak]] void __gcov_dump();

namespace tarnel {

namespace {

void write_profile() {
  if (__gcov_dump) __gcov_dump();
}

}  // namespace

void install_runtime() {
  static const bool installed = [] {
    install_evaluator();
    Runtime& r = runtime();
    // Both live until the process ends; never torn down.
    r.globals = new VarTable;
    r.modules_added = new std::vector<Text>;
    reset_globals();
    r.run = run;
    r.find_module = find_module;
    r.write_out = write_out;
    r.flush_out = flush_out;
    r.read_line = read_line;
    r.exit_process = [] {
      flush_out();
      check_leaks();
      write_profile();
      _exit(0);
    };
    return true;
  }();
  (void)installed;
}

void reset_globals() {
  Runtime& r = runtime();
  *r.globals = VarTable();
  for (const BuiltinDef& def : core_builtins()) {
    const Symbol* name = intern(def.name);
    r.globals->set(name, Value(make_shared_ref<BuiltInFunction>(name->text, nullptr, &def)));
  }
  r.modules_added->clear();
}

namespace {

struct Launch {
  int argc;
  char** argv;
  int status = 0;
};

void* interpreter_main(void* arg) {
  auto* launch = static_cast<Launch*>(arg);
  direct_interrupts_here();
  launch->status = launch->argc > 1 ? script_mode(launch->argv[1]) : interactive_mode();
  return nullptr;
}

}  // namespace

int tarnel_main(int argc, char** argv) {
  // A process started without standard input (or output) gets /dev/null there: it reads an
  // empty input, and no descriptor opened later can take the place of a standard one.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) close(opened);
    }
  }
  install_interrupt_handler();
  install_runtime();

  // Only the interpreter thread takes console interrupts; this one just waits for it.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  Launch launch{argc, argv};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  int err = pthread_attr_setstacksize(&attr, kInterpreterStackBytes);
  if (err == 0) err = pthread_create(&thread, &attr, interpreter_main, &launch);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "tarnel: cannot start the interpreter thread: %s\n", std::strerror(err));
    return 1;
  }
  pthread_join(thread, nullptr);
  // Values still alive (cycles of tables included) are left to the end of the process.
  flush_out();
  check_leaks();
  write_profile();
  _exit(launch.status);
}

}  // namespace tarnel
