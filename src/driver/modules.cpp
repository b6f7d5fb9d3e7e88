// Where loads and the driver find every module's registration table.
#include "driver/modules.h"

#include <array>

#include "builtins/modules.h"
#include "host/modules.h"

namespace tarnel {

namespace {

// Modules that a load statement offers, and trngui, which only the dispatcher reaches.
const std::array kLoadable = {math_module, string_module, table_module,  program_module,
                              os_module,   file_module,   socket_module, date_module};
const std::array kHidden = {trngui_module};

}  // namespace

const ModuleDef* find_module(std::string_view name) {
  for (auto get : kLoadable) {
    const ModuleDef* m = get();
    if (m->name == name) return m;
  }
  return nullptr;
}

const BuiltinDef* find_builtin(std::string_view module, std::string_view name) {
  if (module.empty()) {
    for (const BuiltinDef& d : core_builtins())
      if (d.name == name) return &d;
    return nullptr;
  }
  const ModuleDef* m = find_module(module);
  if (!m) {
    for (auto get : kHidden)
      if (get()->name == module) m = get();
  }
  if (!m) return nullptr;
  for (const BuiltinDef& d : m->members)
    if (d.name == name) return &d;
  return nullptr;
}

}  // namespace tarnel
