// Core built-ins for values and the console: print, input, type, error, len, id, copy, encode,
// tostr, tonum.
#pragma once

#include "core/builtin.h"

namespace tarnel {

TARNEL_BUILTIN(execute_print);
TARNEL_BUILTIN(execute_input);
TARNEL_BUILTIN(execute_type);
TARNEL_BUILTIN(execute_error);
TARNEL_BUILTIN(execute_len);
bool len_value(std::span<const Value* const> args, Value& out);
bool len_counts(std::span<const Value* const> args);
TARNEL_BUILTIN(execute_id);
TARNEL_BUILTIN(execute_copy);
TARNEL_BUILTIN(execute_encode);
TARNEL_BUILTIN(execute_tostr);
TARNEL_BUILTIN(execute_tonum);

}  // namespace tarnel
