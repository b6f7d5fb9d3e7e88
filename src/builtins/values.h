// Core built-ins for values and the console: print, input, type, error, len, id, copy, encode,
// tostr, tonum.
#pragma once

#include "core/builtin.h"

namespace tarnel {

#define TARNEL_OP(name)                                                               \
  Result<Token> name(std::vector<Token>& args, const LogRef& log, VarTable* vartable, \
                     const PosRef& pos)
TARNEL_OP(execute_print);
TARNEL_OP(execute_input);
TARNEL_OP(execute_type);
TARNEL_OP(execute_error);
TARNEL_OP(execute_len);
TARNEL_OP(execute_id);
TARNEL_OP(execute_copy);
TARNEL_OP(execute_encode);
TARNEL_OP(execute_tostr);
TARNEL_OP(execute_tonum);
#undef TARNEL_OP

}  // namespace tarnel
