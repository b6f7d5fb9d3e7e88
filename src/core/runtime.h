// What the statements, built-ins and host modules need of the program around them. The
// driver fills it in at start-up; tests and fuzz targets may fill in their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "core/builtin.h"

namespace tarnel {

class VarTable;

struct Runtime {
  // The one global variable table, with the 13 core built-ins bound.
  VarTable* globals = nullptr;
  // Names of the modules loaded so far, in load order.
  std::vector<Text>* modules_added = nullptr;
  // Lexes, parses and runs one source text against the global table; prints nothing and lets
  // host failures pass.
  Status (*run)(const Text& fn, std::string_view text) = nullptr;
  // The built-in module a load statement offers under a name; null when none.
  const ModuleDef* (*find_module)(std::string_view name) = nullptr;
  // The console: standard output, and one line of standard input without its line end (false
  // at the end of the input).
  void (*write_out)(std::string_view text) = nullptr;
  void (*flush_out)() = nullptr;
  bool (*read_line)(std::string& line) = nullptr;
  // Ends the process with status 0 after flushing what was printed (exit, program.exit);
  // never returns.
  void (*exit_process)() = nullptr;
};

Runtime& runtime();

inline VarTable& global_vartable() { return *runtime().globals; }
inline std::vector<Text>& modules_added() { return *runtime().modules_added; }
[[noreturn]] void exit_process();

}  // namespace tarnel
