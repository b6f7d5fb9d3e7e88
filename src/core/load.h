// The load statement: built-in modules and script modules.
#pragma once

#include "core/interpreter.h"

namespace tarnel {

Status execute_load(const AST& node, Interpreter& interp);

}  // namespace tarnel
