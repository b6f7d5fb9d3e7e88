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

// Start-up, then the mode the arguments choose, on a thread with a stack large enough for
// kMaxDepth nested runs. Gives the exit status.
int tarnel_main(int argc, char** argv);

// The two modes (run on the interpreter thread); each gives the exit status.
int script_mode(const std::string& path);
int interactive_mode();

}  // namespace tarnel
