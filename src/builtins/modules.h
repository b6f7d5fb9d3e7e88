// The registration table of every module, each defined in its own file.
#pragma once

#include "builtins/builtin.h"

namespace tarnel {

const ModuleDef* math_module();
const ModuleDef* string_module();
const ModuleDef* table_module();
const ModuleDef* program_module();
const ModuleDef* os_module();
const ModuleDef* file_module();
const ModuleDef* socket_module();
const ModuleDef* date_module();
const ModuleDef* trngui_module();

}  // namespace tarnel
