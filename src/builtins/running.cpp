#include "builtins/running.h"
#include "core/failures.h"

namespace tarnel {

Result<Token> execute_exec(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_exec is not built yet"); }
Result<Token> execute_fcall(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_fcall is not built yet"); }
Result<Token> execute_exit(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_exit is not built yet"); }

}  // namespace tarnel
