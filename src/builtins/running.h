// Core built-ins that run code and call: exec, fcall, exit.
#pragma once

#include "core/builtin.h"

namespace tarnel {

TARNEL_BUILTIN(execute_exec);
TARNEL_BUILTIN(execute_fcall);
TARNEL_BUILTIN(execute_exit);

}  // namespace tarnel
