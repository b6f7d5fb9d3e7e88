// Function definitions: func name args $( body ) and func t.a.m args $( body ).
#include "core/evaluator.h"
#include "core/exec.h"
#include "core/function.h"
#include "core/table.h"
#include "core/vartable.h"

namespace tarnel {

// With an empty chain the function is bound to a variable; otherwise the last chain entry names
// the method and the entries before it lead to the table that receives it.
Status exec_new_func(const AST& node, Interpreter& in) {
  const Token& funcname = node.name();
  const Text& function_name = funcname.value.as_text_ref();
  if (node.chain().empty()) {
    auto function = funcname.sym
                        ? make_shared_ref<Function>(funcname.sym, node.names(), node.body())
                        : make_shared_ref<Function>(function_name, node.names(), node.body());
    in.vartable.set(funcname.sym, Value(std::move(function)));
    return ok_status();
  }

  const Value* origin_func = in.vartable.get(funcname.sym);
  if (!origin_func) return fail(in.log, "undefined name '" + *function_name + "'", funcname.pos);
  if (!origin_func->is_table()) return fail(in.log, "invalid object-oriented syntax", funcname.pos);
  // The chain has at least one entry here, and its last must be an attribute, since its name
  // becomes the method's.
  const AttrEntry& last = node.chain().back();
  if (!last.is_attr) return fail(in.log, "invalid object-oriented syntax", funcname.pos);

  TableRef owner = origin_func->as_table();
  // For t.m the owner is t itself. For t.a.m the chain holds two entries, so one is evaluated,
  // giving t.a; m is left out because it need not exist yet.
  if (node.chain().size() > 1) {
    TRY(TokenList attrs, chain_run(funcname, node.chain(), node.chain().size() - 1, in));
    TRY(Rendered rendered, evaluator().resolve(attrs, in.vartable, in.log, funcname.pos));
    const Value* found = std::get_if<Value>(&rendered);
    // None is tested before the table check so that it reports an undefined name, not a syntax
    // error.
    if (found && found->is_none())
      return fail(in.log, "undefined name '" + *function_name + "'", funcname.pos);
    if (!found || !found->is_table())
      return fail(in.log, "invalid object-oriented syntax", funcname.pos);
    owner = found->as_table();
  }
  const Text& method_name = last.name.value.as_text_ref();
  auto method = last.name.sym ? make_shared_ref<Function>(last.name.sym, node.names(), node.body())
                              : make_shared_ref<Function>(method_name, node.names(), node.body());
  owner->setMethod(method_name, Value(std::move(method)));
  return ok_status();
}

}  // namespace tarnel
