#include "builtins/modules.h"

namespace tarnel {

const ModuleDef* date_module() {
  static const ModuleDef def{"date", {}};
  return &def;
}

}  // namespace tarnel
