#include "builtins/modules.h"

namespace tarnel {

const ModuleDef* math_module() {
  static const ModuleDef def{"math", {}};
  return &def;
}

}  // namespace tarnel
