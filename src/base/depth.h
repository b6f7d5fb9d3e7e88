// One guard for every way of nesting runs.
#pragma once

#include "base/failures.h"
#include "base/limits.h"

namespace tarnel {

extern thread_local int run_depth;

class DepthGuard {
 public:
  DepthGuard() {
    if (++run_depth > kMaxDepth) {
      --run_depth;
      throw DepthFailure{};
    }
  }
  ~DepthGuard() { --run_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace tarnel
