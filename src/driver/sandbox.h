// Scripts run inside a host that is not the console program: a fuzz target runs millions of
// them in one process, each from a fresh global state, with the modules it chooses, within a
// bound on its work, without the console and without ending the process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

struct SandboxLimits {
  // The built-in modules a load finds; any other name is a script file, as ever.
  std::vector<std::string> modules;
  // Interrupt checks (statements, loop passes, calls, long built-in steps) before the run is
  // cut short as a console interrupt would cut it.
  int64_t max_checks = INT64_MAX;
  // Time before the run is cut short the same way: for a sleep, or a slow built-in step.
  std::chrono::milliseconds max_time = std::chrono::milliseconds::max();
};

struct SandboxRun {
  std::string output;  // the console output, reports included
  bool ended = false;  // the script ended the program (exit, program.exit)
};

// Runs job on the interpreter's thread with the runtime set for a sandbox: the global state
// as start-up makes it (the global table with the core built-ins only, no module loaded) and
// put back so afterwards, loads finding only the chosen modules, the console's output
// collected, an empty standard input, the limits on the run's work, and an end of the program
// that ends the job only. What else leaves the job is passed on to the caller.
SandboxRun sandboxed(const SandboxLimits& limits, const std::function<void()>& job);

// In a sandbox: the bytes of a script run as script mode runs a file named fn.
SandboxRun run_sandboxed(std::string_view fn, std::string bytes, const SandboxLimits& limits);

// Runs job on a thread whose stack holds kMaxDepth nested runs, as the interpreter's does, and
// waits for it. One thread serves every call.
void on_interpreter_thread(const std::function<void()>& job);

// Puts the global state back as start-up made it.
void reset_globals();

}  // namespace tarnel
