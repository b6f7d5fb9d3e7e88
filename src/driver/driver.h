// The program driver: start-up, then the script-file or the interactive mode.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/value.h"

namespace tarnel {

// Makes the global state (the global table with the core built-ins, the list of loaded
// modules) and fills in the runtime and the evaluator that the lower layers reach; once.
void install_runtime();

// Lexes, parses and runs one source text against the global table; prints nothing and lets
// host failures pass.
Status run(const Text& fn, std::string_view text);
// The same for a text of its own, dropped once lexed: a long script's text is not held
// while it runs.
Status run(const Text& fn, std::string&& text);

// Start-up, then the mode the arguments choose, on a thread with a stack large enough for
// kMaxDepth nested runs. Gives the exit status.
int tarnel_main(int argc, char** argv);

// The two modes (run on the interpreter thread); each gives the exit status.
int script_mode(const std::string& path);
int interactive_mode();

// What script mode does with the bytes of a script file named fn: runs them, and reports an
// error or a failure that leaves the run on the console.
void run_script(const Text& fn, std::string bytes);

// Thrown by an exit hook that must not end the process (as a sandbox's does); no run and no
// report catches it.
struct ProgramEnd {};

}  // namespace tarnel
