// Freed blocks of one size kept on a per-thread list for the next allocation of that size:
// texts and tables are made and dropped by the thousand per second, and the general allocator
// pays far more for each than popping a list does.
#pragma once

#include <cstddef>
#include <new>

#include "base/sanitizer.h"

namespace tarnel {

// Blocks of kSize bytes. At most kKeep freed ones wait on a thread's list; past that they go
// back to the general allocator, so that a burst of frees leaves its memory for any later use.
// The address sanitizer's builds keep none: a kept block would hide a use after free.
template <size_t kSize, size_t kKeep>
class Recycler {
 public:
  static void* take() {
#ifndef TARNEL_ADDRESS_SANITIZER
    if (Cell* c = head_) {
      head_ = c->next;
      --kept_;
      return c;
    }
#endif
    return ::operator new(kSize);
  }
  static void give(void* p) {
#ifndef TARNEL_ADDRESS_SANITIZER
    if (kept_ < kKeep) {
      Cell* c = static_cast<Cell*>(p);
      c->next = head_;
      head_ = c;
      ++kept_;
      return;
    }
#endif
    ::operator delete(p);
  }

 private:
  struct Cell {
    Cell* next;
  };
  static_assert(kSize >= sizeof(Cell));
  static inline thread_local Cell* head_ = nullptr;
  static inline thread_local size_t kept_ = 0;
};

}  // namespace tarnel
