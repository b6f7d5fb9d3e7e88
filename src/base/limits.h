// Every limit of the interpreter, in one place.
#pragma once

#include <cstddef>

#include "base/sanitizer.h"

namespace tarnel {

// Nested runs (calls, exec, loads of script modules, block bodies) before the depth failure.
// The interpreter thread's stack is sized so that this is reached long before it runs out:
// a nested run takes at most about 3.5 KiB of it (13 KiB under the address sanitizer), so
// the limit leaves a margin of more than ten. The sanitizer stops cleaning up after
// exceptions thrown more than 64 MiB deep, which would report false errors: its builds stop
// earlier.
#ifdef TARNEL_ADDRESS_SANITIZER
constexpr int kMaxDepth = 3000;
#else
constexpr int kMaxDepth = 20000;
#endif
constexpr size_t kInterpreterStackBytes = size_t(1) << 30;

// Nesting inside one expression: parentheses, prefix signs and "not" in its text, and table
// literals, indexes and arguments in its token run.
constexpr int kMaxExpressionNesting = 500;

// Largest text or sequence an expression may build, and largest integer product, before the
// computation fails as out of memory (rather than the allocator aborting the process).
constexpr size_t kMaxValueBytes = size_t(1) << 30;
constexpr size_t kMaxIntegerBits = size_t(1) << 25;

// Nesting of tables inside a display text or a deep copy before it is a host failure.
constexpr int kMaxDisplayNesting = 2000;

// Largest buffer one socket.recv allocates: a larger size takes at most this many bytes (a
// stream gives the rest to the next receive; no datagram on this host is longer).
constexpr size_t kMaxRecvBytes = size_t(1) << 20;

}  // namespace tarnel
