#include "builtins/modules.h"

namespace tarnel {

const ModuleDef* string_module() {
  static const ModuleDef def{"string", {}};
  return &def;
}

}  // namespace tarnel
