// Failures that are not script errors: they leave every run and are caught by the driver
// (the depth failure also by the nearest call).
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarnel {

// A failure of the host; the driver reports it as: unexpected error: "<message>".
struct HostFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An interrupt from the console (Ctrl-C).
struct KeyboardInterrupt {};

// Nesting went past kMaxDepth; the nearest call turns it into a script error.
struct DepthFailure {};

// Set by the SIGINT handler; checked at statement boundaries, loop passes, calls, reads and
// within long built-in steps.
extern std::atomic<bool> interrupt_requested;

// Checks the calling thread may still make before its run is cut short as if interrupted:
// unbounded, unless a host that must see every script end (a fuzz target) sets a budget.
extern thread_local constinit int64_t checks_left;
[[noreturn]] void checks_spent();

[[gnu::always_inline]] inline void check_interrupt() {
  if (interrupt_requested.load(std::memory_order_relaxed)) {
    interrupt_requested.store(false, std::memory_order_relaxed);
    throw KeyboardInterrupt{};
  }
  if (--checks_left < 0) checks_spent();
}

}  // namespace tarnel
