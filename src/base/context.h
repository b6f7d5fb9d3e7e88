// The context of a run: the display name that error lines show after the line number.
#pragma once

#include <memory>
#include <string>

#include "base/ref.h"
#include "base/symbol.h"
#include "base/value.h"

namespace tarnel {

struct Context : RefCounted {
  explicit Context(const Symbol* display) : display_(display) {}
  explicit Context(const Text& display) : display_(intern(*display)) {}
  // Earlier names are not kept: nothing reads them, and calls in long loops would grow them.
  // Every call sets its name again. A name is held as its symbol, which lives to the end:
  // setting it is a store, with no count to change on the way.
  void set_display(const Symbol* name) { display_ = name; }
  const std::string& display() const { return *display_->text; }

 private:
  const Symbol* display_;
};
using ContextRef = Ref<Context>;

}  // namespace tarnel
