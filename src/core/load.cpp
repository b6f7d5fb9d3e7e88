#include "core/load.h"

#include "core/failures.h"

namespace tarnel {

Status execute_load(const AST&, Interpreter&) { throw HostFailure("load is not built yet"); }

}  // namespace tarnel
