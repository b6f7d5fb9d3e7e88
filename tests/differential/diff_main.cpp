// tarnel_diff: random scripts run through the interpreter and through its reference build (every
// plan off), which must agree on standard output, standard error and exit status; neither may
// crash or hang.
//
//   tarnel_diff [--seed N] [--count M] [--jobs J]   the scripts of the seeds N to N+M-1
//   tarnel_diff --show N                            prints the script of seed N and its modules
//
// By default the seeds start at 1 and the count is TARNEL_DIFF_SCRIPTS, else 4000 (300 under
// the address sanitizer): what the test runs. Each failure prints its seed, the script and
// both results; the status is then 1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "differential/generator.h"

namespace tarnel::difftest {
namespace {

// A guard against a hang, not a measure: no script comes near it.
constexpr int kPatienceMs = 60000;
// Past this many failures the rest of the run would tell nothing new.
constexpr int kFailuresShown = 3;
// Under the address sanitizer every start of a process costs some fifty milliseconds more.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kDefaultCount = 300;
#else
constexpr uint64_t kDefaultCount = 4000;
#endif

struct Outcome {
  std::string out, err;
  int status = -1;  // the exit status, or -1 when a signal ended the child
  bool finished = true;
};

bool operator==(const Outcome& a, const Outcome& b) {
  return a.out == b.out && a.err == b.err && a.status == b.status && a.finished == b.finished;
}

// Runs `bin main.trn` in dir with an empty standard input and collects both outputs.
Outcome run(const std::string& bin, const std::string& dir) {
  Outcome o;
  std::string arg = kMainName;
  std::string path = bin;
  char* argv[] = {path.data(), arg.data(), nullptr};
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    o.finished = false;
    o.err = "cannot make the pipes for a child";
    return o;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int none = open("/dev/null", O_RDONLY);
    if (none < 0 || dup2(none, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
        chdir(dir.c_str()) != 0)
      _exit(126);
    execv(path.c_str(), argv);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  int fds[2] = {out[0], err[0]};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (fds[0] >= 0 || fds[1] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (left <= 0 || poll(p, 2, int(left)) <= 0) {
      o.finished = false;
      kill(pid, SIGKILL);
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k] < 0 || !p[k].revents) continue;
      char buf[8192];
      const ssize_t n = read(fds[k], buf, sizeof buf);
      if (n > 0) {
        (k == 0 ? o.out : o.err).append(buf, size_t(n));
      } else {
        close(fds[k]);
        fds[k] = -1;
      }
    }
  }
  for (int fd : fds)
    if (fd >= 0) close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

std::string listing(const Script& script) {
  std::string s = script.main;
  for (const auto& [name, text] : script.modules) s += "--- " + name + " ---\n" + text;
  return s;
}

// At most a screenful of a long output.
std::string head(const std::string& text, size_t lines = 60) {
  size_t at = 0;
  for (size_t n = 0; n < lines && at != std::string::npos; ++n) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos || at >= text.size()) return text;
  return text.substr(0, at) + "[... " + std::to_string(text.size() - at) + " more bytes]\n";
}

std::string describe(const char* who, const Outcome& o) {
  std::ostringstream s;
  s << "--- " << who << ": ";
  if (o.finished)
    s << (o.status < 0 ? "ended by a signal" : "exit status " + std::to_string(o.status));
  else
    s << "still running after " << kPatienceMs << " ms, killed";
  s << "; standard output:\n" << head(o.out);
  if (!o.err.empty()) s << "--- " << who << ": standard error:\n" << head(o.err);
  return s.str();
}

// Where two texts part: the number of the first line that differs, and that line in each.
std::string first_difference(const char* what, const std::string& a, const std::string& b) {
  size_t at = 0, line = 1;
  while (at < a.size() && at < b.size() && a[at] == b[at]) {
    if (a[at] == '\n') ++line;
    ++at;
  }
  auto line_at = [&](const std::string& text) {
    const size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
    const size_t end = text.find('\n', from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
  };
  std::ostringstream s;
  s << "first difference in " << what << ", line " << line
    << ":\n  tarnel:           " << line_at(a) << "\n  tarnel_reference: " << line_at(b) << "\n";
  return s.str();
}

std::string report(uint64_t seed, const Script& script, const Outcome& product,
                   const Outcome& reference) {
  std::ostringstream s;
  std::string parts;
  auto part = [&](bool differs, const char* name) {
    if (differs) parts += (parts.empty() ? "" : ", ") + std::string(name);
  };
  part(product.out != reference.out, "standard output");
  part(product.err != reference.err, "standard error");
  part(product.status != reference.status, "exit status");
  part(!product.finished || !reference.finished, "a run that did not end");
  part(product.status < 0 || reference.status < 0, "a run ended by a signal");
  s << "FAILURE for seed " << seed << " (" << parts << "); tarnel_diff --show " << seed
    << " prints the script:\n"
    << listing(script) << describe("tarnel", product) << describe("tarnel_reference", reference);
  if (product.out != reference.out)
    s << first_difference("standard output", product.out, reference.out);
  if (product.err != reference.err)
    s << first_difference("standard error", product.err, reference.err);
  return s.str();
}

// The last line of an output ends a script that stopped at an error.
bool ended_in_error(const std::string& out) {
  size_t end = out.size();
  while (end > 0 && out[end - 1] == '\n') --end;
  const size_t start = out.rfind('\n', end ? end - 1 : 0);
  const std::string last = out.substr(start == std::string::npos ? 0 : start + 1, end);
  return last.find(": error: ") != std::string::npos;
}

struct Options {
  uint64_t seed = 1;
  uint64_t count = kDefaultCount;
  unsigned jobs = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  bool show = false;
};

bool parse(int argc, char** argv, Options& o) {
  if (const char* env = getenv("TARNEL_DIFF_SCRIPTS")) o.count = std::strtoull(env, nullptr, 10);
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (k + 1 >= argc) return false;
    const uint64_t n = std::strtoull(argv[++k], nullptr, 10);
    if (arg == "--seed") {
      o.seed = n;
    } else if (arg == "--count") {
      o.count = n;
    } else if (arg == "--jobs") {
      o.jobs = std::max<unsigned>(1, unsigned(n));
    } else if (arg == "--show") {
      o.seed = n;
      o.show = true;
    } else {
      return false;
    }
  }
  return true;
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

int run_all(const Options& o) {
  std::atomic<uint64_t> next{0};
  std::atomic<int> failures{0};
  std::atomic<uint64_t> clean{0}, errors{0};
  std::mutex print;
  auto worker = [&] {
    std::string templ = (std::filesystem::temp_directory_path() / "tarnel-diff-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
      std::lock_guard lock(print);
      std::cerr << "cannot make a scratch directory from " << templ << "\n";
      ++failures;
      return;
    }
    const std::filesystem::path dir = templ;
    for (uint64_t k; failures < kFailuresShown && (k = next++) < o.count;) {
      const uint64_t seed = o.seed + k;
      const Script script = generate_script(seed);
      for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::filesystem::remove(entry.path());
      write_file(dir / kMainName, script.main);
      for (const auto& [name, text] : script.modules) write_file(dir / name, text);
      const Outcome product = run(TARNEL_BINARY, dir);
      const Outcome reference = run(TARNEL_REFERENCE, dir);
      // A crash is a fault even when both builds crash alike.
      if (product == reference && product.finished && product.status >= 0) {
        ++(ended_in_error(product.out) ? errors : clean);
        continue;
      }
      std::lock_guard lock(print);
      if (failures++ < kFailuresShown) std::cout << report(seed, script, product, reference);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  };
  std::vector<std::thread> threads;
  for (unsigned j = 0; j < o.jobs; ++j) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();

  const uint64_t agreed = clean + errors;
  if (failures > 0) {
    std::cout << failures << " of the " << agreed + uint64_t(failures) << " scripts run fail";
    if (agreed + uint64_t(failures) < o.count) std::cout << "; the rest were not run";
    std::cout << "\n";
    return 1;
  }
  std::cout << o.count << " scripts (seeds " << o.seed << " to " << o.seed + o.count - 1
            << ") agree: " << clean << " ran to their end, " << errors << " ended in an error\n";
  // A generator that lost its way (every script a syntax error, or none failing) would let
  // the comparison pass while testing little.
  if (agreed >= 1000 && (clean * 4 < agreed || errors * 10 < agreed)) {
    std::cout << "the scripts are off balance: at least a quarter should run to their end and a "
                 "tenth end in an error\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace tarnel::difftest

int main(int argc, char** argv) {
  using namespace tarnel::difftest;
  Options o;
  if (!parse(argc, argv, o)) {
    std::cerr << "usage: tarnel_diff [--seed N] [--count M] [--jobs J] | --show N\n";
    return 2;
  }
  if (o.show) {
    std::cout << listing(generate_script(o.seed));
    return 0;
  }
  return run_all(o);
}
