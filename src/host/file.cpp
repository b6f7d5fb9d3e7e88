#include "builtins/modules.h"

namespace tarnel {

const ModuleDef* file_module() {
  static const ModuleDef def{"file", {}};
  return &def;
}

}  // namespace tarnel
