#include "builtins/modules.h"

namespace tarnel {

const ModuleDef* trngui_module() {
  static const ModuleDef def{"trngui", {}};
  return &def;
}

}  // namespace tarnel
