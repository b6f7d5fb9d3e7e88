#include "base/failures.h"

#include "base/depth.h"
#include "base/sanitizer.h"

namespace tarnel {

std::atomic<bool> interrupt_requested{false};
thread_local int run_depth = 0;

}  // namespace tarnel

#ifdef TARNEL_ADDRESS_SANITIZER
// A table may hold itself, directly or through others: such a cycle outlives its last outside
// reference by design, so the leak checker leaves table allocations, and what only they
// reach, unreported. Any other allocation that nothing reaches is still a leak. Fontconfig,
// under Tk's fonts, keeps its caches until FcFini, which Tk never calls.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:std::make_shared<tarnel::Table\n"
         "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
