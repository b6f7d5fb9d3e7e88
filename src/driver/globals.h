// Global state made at start-up, and the run pipeline.
#pragma once

#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/value.h"
#include "core/vartable.h"

namespace tarnel {

// The one global variable table, with the 13 core built-ins bound at start-up.
VarTable& global_vartable();
// Names of the modules loaded so far, in load order.
std::vector<Text>& modules_added();

// Lexes, parses and runs one source text against the global table; prints nothing and lets
// host failures pass.
Status run(const Text& fn, std::string_view text);

}  // namespace tarnel
