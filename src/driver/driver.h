// The program driver: start-up, then the script-file or the interactive mode.
#pragma once

#include <string>
#include <vector>

namespace tarnel {

// Start-up, then the mode the arguments choose, on a thread with a stack large enough for
// kMaxDepth nested runs. Gives the exit status.
int tarnel_main(int argc, char** argv);

// The two modes (run on the interpreter thread); each gives the exit status.
int script_mode(const std::string& path);
int interactive_mode();

}  // namespace tarnel
