#include "builtins/values.h"
#include "core/failures.h"

namespace tarnel {

Result<Token> execute_print(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_print is not built yet"); }
Result<Token> execute_input(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_input is not built yet"); }
Result<Token> execute_type(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_type is not built yet"); }
Result<Token> execute_error(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_error is not built yet"); }
Result<Token> execute_len(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_len is not built yet"); }
Result<Token> execute_id(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_id is not built yet"); }
Result<Token> execute_copy(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_copy is not built yet"); }
Result<Token> execute_encode(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_encode is not built yet"); }
Result<Token> execute_tostr(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_tostr is not built yet"); }
Result<Token> execute_tonum(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) { throw HostFailure("execute_tonum is not built yet"); }

}  // namespace tarnel
