// One guard for every way of nesting runs.
#pragma once

#include "base/failures.h"
#include "base/limits.h"

namespace tarnel {

extern thread_local constinit int run_depth;

class DepthGuard {
 public:
  [[gnu::always_inline]] DepthGuard() {
    if (++run_depth > kMaxDepth) {
      --run_depth;
      throw DepthFailure{};
    }
  }
  ~DepthGuard() { --run_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// Fails where a guard made and dropped here would: a short way that makes no nested run
// where the general way makes one still ends a recursion at the same level.
[[gnu::always_inline]] inline void check_depth() {
  if (run_depth >= kMaxDepth) throw DepthFailure{};
}

}  // namespace tarnel
