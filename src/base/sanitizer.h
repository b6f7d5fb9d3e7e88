// What the address sanitizer's builds need to know of it. g++ and clang tell that they
// instrument in different ways.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNEL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TARNEL_ADDRESS_SANITIZER)
#define TARNEL_ADDRESS_SANITIZER 1
#endif

#ifdef TARNEL_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace tarnel {

// Looks for leaks now, as the leak checker does at a normal exit: the interpreter ends with
// _exit, which skips that check. Nothing outside the sanitizer's builds.
inline void check_leaks() {
#ifdef TARNEL_ADDRESS_SANITIZER
  __lsan_do_leak_check();
#endif
}

}  // namespace tarnel
