#include "core/function.h"

#include "core/failures.h"

namespace tarnel {

Result<CallResult> Function::execute(std::vector<Token>&, const LogRef&, VarTable&,
                                     const PosRef&) {
  throw HostFailure("user functions are not built yet");
}

}  // namespace tarnel
