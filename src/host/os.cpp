// The os module: facts about the machine, and running a command line through /bin/sh.
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "base/failures.h"
#include "builtins/args.h"
#include "core/runtime.h"
#include "core/table.h"
#include "host/modules.h"

namespace tarnel {

namespace {

// The members answer questions about the machine from uname, /proc, the clock and the environment.
// The helpers take a new reading on each call and throw HostFailure when a figure cannot be had,
// so most members only pick a part of the reading and wrap it in a token. Running a command is the
// exception: it checks its argument, flushes the script's output, waits for the shell and turns
// the wait status into one number.
struct utsname host_uname() {
  struct utsname u;
  if (::uname(&u) != 0)
    throw HostFailure(std::string("cannot read the system name: ") + std::strerror(errno));
  return u;
}

// One fresh reading of /proc/meminfo: the figures asked for, in bytes.
struct MemoryRecord {
  // -1 marks a figure not yet seen; read_meminfo throws if either is left, so no member hands it
  // to a script.
  int64_t total = -1;
  int64_t available = -1;
};

MemoryRecord read_meminfo() {
  std::ifstream in("/proc/meminfo");
  if (!in) throw HostFailure("cannot read the memory figures: /proc/meminfo cannot be opened");
  MemoryRecord rec;
  std::string key;
  int64_t kib;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    // Lines without a name followed by a whole number are skipped. "MemTotal: 16384 kB" gives the
    // key "MemTotal:", colon included, and 16384; the unit is left unread.
    if (!(fields >> key >> kib)) continue;
    // The kernel counts these in units of 1024 bytes, so 16384 becomes 16777216.
    if (key == "MemTotal:") rec.total = kib * 1024;
    if (key == "MemAvailable:") rec.available = kib * 1024;
  }
  if (rec.total < 0 || rec.available < 0)
    throw HostFailure(
        "cannot read the memory figures: /proc/meminfo lacks MemTotal or MemAvailable");
  return rec;
}

double boot_time() {
  std::ifstream in("/proc/stat");
  std::string line;
  // A file that did not open skips the loop and ends in the same failure as one without the line.
  while (in && std::getline(in, line)) {
    // The six characters compared include the space, so the digits start at offset 6: "btime
    // 1700000000" gives 1700000000, in seconds since 1970.
    if (line.compare(0, 6, "btime ") == 0) return std::strtod(line.c_str() + 6, nullptr);
  }
  throw HostFailure("cannot read the boot time: /proc/stat holds no btime");
}

bool usable_directory(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a directory counts. Making a file in a directory
  // takes both write and search permission, hence the two access bits.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(path.c_str(), W_OK | X_OK) == 0;
}

TARNEL_BUILTIN(execute__os__arch) {
  auto t = make_table();
  // sizeof counts bytes: pointers of 8 bytes give "64bit". This is the width of the interpreter's
  // own build, which may differ from the kernel's.
  t->add(Value::text(std::to_string(sizeof(void*) * CHAR_BIT) + "bit"));
#if defined(__ELF__)
  t->add(Value::text("ELF"));
#else
  t->add(Value::text(""));
#endif
  return Token::table(t, pos);
}

TARNEL_BUILTIN(execute__os__platform) {
  struct utsname u = host_uname();
  return Token::str(std::string(u.sysname) + " " + u.release + " " + u.version, pos);
}

TARNEL_BUILTIN(execute__os__freemem) { return Token::number(read_meminfo().available, pos); }

TARNEL_BUILTIN(execute__os__endianness) { return Token::str("little", pos); }

TARNEL_BUILTIN(execute__os__hostname) { return Token::str(host_uname().nodename, pos); }

TARNEL_BUILTIN(execute__os__release) { return Token::str(host_uname().release, pos); }

TARNEL_BUILTIN(execute__os__tmpdir) {
  std::string found;
  // The first usable value wins, so a TMPDIR that is set but not usable is passed over for TEMP.
  // The fixed directories are tried only when no variable helped.
  for (const char* var : {"TMPDIR", "TEMP", "TMP"}) {
    const char* v = std::getenv(var);
    if (v && usable_directory(v)) {
      found = v;
      break;
    }
  }
  if (found.empty()) {
    for (const char* dir : {"/tmp", "/var/tmp", "/usr/tmp"}) {
      if (usable_directory(dir)) {
        found = dir;
        break;
      }
    }
  }
  if (found.empty())
    throw HostFailure(
        "no usable temporary directory (tried TMPDIR, TEMP, TMP, /tmp, /var/tmp, "
        "/usr/tmp)");
  // So that tmpdir + "/name" is a clean path.
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  return Token::str(std::move(found), pos);
}

TARNEL_BUILTIN(execute__os__totalmem) { return Token::number(read_meminfo().total, pos); }

TARNEL_BUILTIN(execute__os__uptime) {
  struct timespec now;
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
    throw HostFailure(std::string("cannot read the clock: ") + std::strerror(errno));
  double seconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
  // Both times are seconds since 1970, and trunc drops the fraction: 1000.9 less a boot time of
  // 900 gives 100.
  return Token::number(static_cast<int64_t>(std::trunc(seconds - boot_time())), pos);
}

TARNEL_BUILTIN(execute__os__system) {
  const Token& command = args[0];
  // The message says "delay", not "system": scripts may match on its text.
  CHECK(
      expect_type(command, TokType::Str, log, "delay", lone_argument(kMustBeString), command.pos));
  const std::string& line = command.text();
  // The shell would see only the part before the NUL: run nothing rather than something else.
  if (line.find('\0') != std::string::npos)
    throw HostFailure("cannot run a command holding a NUL character");
  // The command writes to the same console: what the script printed must come first.
  runtime().flush_out();
  int status = std::system(line.c_str());
  // -1 means that no child could be made or its status could not be had. A command the shell
  // cannot find is not this case: the shell exits with 127, which is returned as a code.
  if (status == -1)
    throw HostFailure(std::string("cannot run the command: ") + std::strerror(errno));
  int code = 0;
  if (WIFEXITED(status)) {
    code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A shell ended by a signal gives 128 plus the signal's number, the way shells report it:
    // SIGKILL, 9, gives 137.
    code = 128 + WTERMSIG(status);
  }
  return Token::number(code, pos);
}

const BuiltinDef kMembers[] = {
    {"arch", {}, execute__os__arch},         {"platform", {}, execute__os__platform},
    {"freemem", {}, execute__os__freemem},   {"endianness", {}, execute__os__endianness},
    {"hostname", {}, execute__os__hostname}, {"release", {}, execute__os__release},
    {"tmpdir", {}, execute__os__tmpdir},     {"totalmem", {}, execute__os__totalmem},
    {"uptime", {}, execute__os__uptime},     {"system", {"command"}, execute__os__system},
};

}  // namespace

const ModuleDef* os_module() {
  static const ModuleDef def{"os", kMembers};
  return &def;
}

}  // namespace tarnel
