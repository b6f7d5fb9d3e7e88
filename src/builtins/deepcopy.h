// Deep copy of a value, behind the built-ins copy and table.clone.
#pragma once

#include "base/value.h"

namespace tarnel {

// Copies tables, functions, built-ins, modules and objects throughout; numbers and texts are
// shared. A value reached twice is copied once and cycles come out as cycles. An object whose
// host value cannot be duplicated (a socket, a window) is a HostFailure.
Value deep_copy(const Value& v);

}  // namespace tarnel
