// The registration tables of the host modules, each defined in its own file.
#pragma once

#include "core/builtin.h"

namespace tarnel {

const ModuleDef* os_module();
const ModuleDef* file_module();
const ModuleDef* socket_module();
const ModuleDef* date_module();
// The window module, which no load offers.
const ModuleDef* trngui_module();

}  // namespace tarnel
