// The whole run pipeline on any bytes, as script mode runs a file: decoding, lexing, parsing
// and running, with every module that does not touch the machine (no os, file, socket or
// window), each input from a fresh global state and within a bound on its work.
#include "driver/sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tarnel::SandboxLimits limits = [] {
    tarnel::SandboxLimits l;
    l.modules = {"math", "string", "table", "program", "date"};
    l.max_checks = 20000;
    l.max_time = std::chrono::seconds(2);
    return l;
  }();
  tarnel::run_sandboxed("fuzz.trn", std::string(reinterpret_cast<const char*>(data), size), limits);
  return 0;
}
