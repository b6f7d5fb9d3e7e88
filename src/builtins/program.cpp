#include "builtins/modules.h"

namespace tarnel {

const ModuleDef* program_module() {
  static const ModuleDef def{"program", {}};
  return &def;
}

}  // namespace tarnel
