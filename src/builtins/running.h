// Core built-ins that run code and call: exec, fcall, exit.
#pragma once

#include "core/builtin.h"

namespace tarnel {

Result<Token> execute_exec(std::vector<Token>& args, const LogRef& log, VarTable* vartable,
                           const PosRef& pos);
Result<Token> execute_fcall(std::vector<Token>& args, const LogRef& log, VarTable* vartable,
                            const PosRef& pos);
Result<Token> execute_exit(std::vector<Token>& args, const LogRef& log, VarTable* vartable,
                           const PosRef& pos);

}  // namespace tarnel
