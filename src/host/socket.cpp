#include "builtins/modules.h"

namespace tarnel {

const ModuleDef* socket_module() {
  static const ModuleDef def{"socket", {}};
  return &def;
}

}  // namespace tarnel
