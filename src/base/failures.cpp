#include "base/failures.h"

#include "base/depth.h"

namespace tarnel {

std::atomic<bool> interrupt_requested{false};
thread_local int run_depth = 0;

}  // namespace tarnel
