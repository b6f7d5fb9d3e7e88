#include "builtins/modules.h"

namespace tarnel {

const ModuleDef* os_module() {
  static const ModuleDef def{"os", {}};
  return &def;
}

}  // namespace tarnel
