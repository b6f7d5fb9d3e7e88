#include "base/failures.h"

#include "base/depth.h"
#include "base/sanitizer.h"

namespace tarnel {

std::atomic<bool> interrupt_requested{false};
thread_local constinit int run_depth = 0;
thread_local constinit int64_t checks_left = INT64_MAX;

void checks_spent() {
  checks_left = 0;  // every later check fails too, until the host sets a new budget
  throw KeyboardInterrupt{};
}

}  // namespace tarnel

#ifdef TARNEL_ADDRESS_SANITIZER
// Tables are left out where they are allocated (Table::operator new). Fontconfig, under Tk's
// fonts, keeps its caches until FcFini, which Tk never calls.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
