// The registration tables of the core built-ins and of the library modules, each defined in
// its own file.
#pragma once

#include <span>

#include "core/builtin.h"

namespace tarnel {

// The core built-ins in binding order (print, input, exec, ...).
std::span<const BuiltinDef> core_builtins();

const ModuleDef* math_module();
const ModuleDef* string_module();
const ModuleDef* table_module();
const ModuleDef* program_module();

}  // namespace tarnel
