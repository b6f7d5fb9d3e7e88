#include "core/load.h"

#include <string>

#include "base/depth.h"
#include "base/textfile.h"
#include "core/builtin.h"
#include "core/objects.h"
#include "core/runtime.h"
#include "core/vartable.h"

namespace tarnel {

namespace {

Status load_script(const Token& name_token, Interpreter& interp) {
  const Text& name = name_token.value.as_text_ref();
  const std::string path = *name + ".trn";
  // Read as every script is: UTF-8, line ends as "\n". Only a missing file is the script's
  // error; a directory, a refused access or bad bytes are the host's failure.
  std::optional<std::string> text = read_text_file(path);
  if (!text) return fail(interp.log, "no module name '" + *name + "'", name_token.pos);
  {
    // A module that loads itself, directly or through others, ends at the depth limit.
    DepthGuard nested;
    CHECK(runtime().run(make_text(path), *text));
  }
  const Value* bound = interp.vartable.get(name_token.sym);
  if (!bound)
    interp.vartable.set(name_token.sym, Value(make_shared_ref<Module>(name)));
  else if (bound->is_table())
    bound->as_table()->set_repr(Module(name).display());
  return ok_status();
}

}  // namespace

Status execute_load(const AST& node, Interpreter& interp) {
  for (const Token& name_token : node.names()) {
    const Text& name = name_token.value.as_text_ref();
    if (const ModuleDef* def = runtime().find_module(*name)) {
      interp.vartable.set(name_token.sym, Value(make_module_table(*def)));
    } else {
      CHECK(load_script(name_token, interp));
    }
    modules_added().push_back(name);
  }
  return ok_status();
}

}  // namespace tarnel
