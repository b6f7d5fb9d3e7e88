// The program's operator new and delete: small blocks freed by a sized delete wait on a
// per-thread list of their size class for the next allocation of that class. A run makes and
// drops texts' characters, table entry lists and tokens by the million, and the general
// allocator's free path costs several times what popping a list does. Every block is still the
// general allocator's own, so any thread may free one, and a delete without a size frees at once.
#include <cstdlib>
#include <new>

#include "base/sanitizer.h"

#ifndef TARNEL_ADDRESS_SANITIZER

namespace {

constexpr size_t kStep = 16;
constexpr size_t kLargest = 256;
constexpr size_t kClasses = kLargest / kStep;
// Per class and thread: enough for a burst of short-lived blocks, not enough to hold on to
// much after a large structure is freed.
constexpr unsigned kKeep = 256;

struct FreeBlock {
  FreeBlock* next;
};

thread_local FreeBlock* free_heads[kClasses];
thread_local unsigned free_counts[kClasses];

// The class of a size from 1 to kLargest; any other size (0 too) is beyond every class.
size_t class_of(size_t n) { return (n - 1) / kStep; }

[[gnu::noinline]] void* allocate(size_t n) {
  for (;;) {
    if (void* p = std::malloc(n)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(size_t n) {
  const size_t c = class_of(n);
  if (c < kClasses) {
    if (FreeBlock* b = free_heads[c]) {
      free_heads[c] = b->next;
      --free_counts[c];
      return b;
    }
    // Made at its class's full size, so that any block of the class serves any size in it.
    return allocate((c + 1) * kStep);
  }
  return allocate(n ? n : 1);
}

void operator delete(void* p) noexcept { std::free(p); }

void operator delete(void* p, size_t n) noexcept {
  const size_t c = class_of(n);
  if (p && c < kClasses && free_counts[c] < kKeep) {
    FreeBlock* b = static_cast<FreeBlock*>(p);
    b->next = free_heads[c];
    free_heads[c] = b;
    ++free_counts[c];
    return;
  }
  std::free(p);
}

#endif
