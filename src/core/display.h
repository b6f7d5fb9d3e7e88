// Display texts of values, as print and tostr show them.
#pragma once

#include <string>

#include "base/value.h"

namespace tarnel {

// Display text of a value, as print and tostr show it. A table that holds itself is a host
// failure (HostFailure), never an endless walk.
std::string display(const Value& v);
void append_display(std::string& out, const Value& v);

}  // namespace tarnel
