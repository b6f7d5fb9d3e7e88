#include "builtins/modules.h"

namespace tarnel {

const ModuleDef* table_module() {
  static const ModuleDef def{"table", {}};
  return &def;
}

}  // namespace tarnel
