// Built-in function values for tests, found the way a load or the driver finds them.
#pragma once

#include <memory>
#include <string_view>

#include "core/builtin.h"
#include "driver/modules.h"

namespace tarnel::test {

// The built-in `name` of `module` ("" for the core built-ins).
inline std::shared_ptr<BuiltInFunction> builtin(std::string_view module, std::string_view name) {
  return std::make_shared<BuiltInFunction>(
      make_text(name), module.empty() ? nullptr : make_text(module), find_builtin(module, name));
}

}  // namespace tarnel::test
