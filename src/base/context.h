// The context of a run: the display name that error lines show after the line number.
#pragma once

#include <memory>
#include <string>

#include "base/ref.h"
#include "base/value.h"

namespace tarnel {

struct Context : RefCounted {
  explicit Context(Text display) : display(std::move(display)) {}
  // Earlier names are not kept: nothing reads them, and calls in long loops would grow them.
  // Every call sets its name again; the same name is left as it stands.
  void set_display(const Text& name) {
    if (display != name) display = name;
  }

  Text display;
};
using ContextRef = Ref<Context>;

}  // namespace tarnel
