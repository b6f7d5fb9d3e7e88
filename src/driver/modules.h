// Where every module's registration table is found.
#pragma once

#include <string_view>

#include "core/builtin.h"

namespace tarnel {

// Loadable modules by name (math, string, table, program, os, file, socket, date); null when none.
const ModuleDef* find_module(std::string_view name);
// Any module's operations, including trngui, which no load offers; module "" is the core
// built-ins.
const BuiltinDef* find_builtin(std::string_view module, std::string_view name);

}  // namespace tarnel
