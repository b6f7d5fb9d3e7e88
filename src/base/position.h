// Where a token came from: file, line and the context whose name error lines show.
#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "base/ref.h"
#include "base/value.h"

namespace tarnel {

struct Position : RefCounted {
  Position(long ln, Text fn) : ln(ln), fn(std::move(fn)) {}

  void advance(char32_t c) {
    if (c == U'\n') ++ln;
  }
  void set_context(const ContextRef& c) { context = c; }

  long ln;
  Text fn;
  ContextRef context;
};
// Tokens made at run time share the position record of an existing token.
using PosRef = Ref<Position>;

}  // namespace tarnel
