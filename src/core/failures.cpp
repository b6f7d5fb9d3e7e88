/*
 * Holds the interrupt flag shared by all threads and each thread's own run depth, and ends the
 * process.
 */
#include "core/failures.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "core/depth.h"

namespace tarnel {

std::atomic<bool> interrupt_requested{false};
thread_local int run_depth = 0;

void exit_process() {
  // _exit flushes no streams, so buffered output would be lost without these two calls.
  std::cout.flush();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace tarnel
