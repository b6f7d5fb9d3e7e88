#include "core/builtin.h"

#include "base/failures.h"
#include "base/symbol.h"
#include "core/vartable.h"

namespace tarnel {

Result<Token> BuiltInFunction::execute(std::vector<Token>& args, const LogRef& log,
                                       const PosRef& pos, VarTable* vartable) const {
  if (!def) {
    std::string op = module ? "execute__" + *module + "__" + *name() : "execute_" + *name();
    throw HostFailure("'BuiltInFunction' object has no attribute '" + op + "'");
  }
  const size_t n = def->arg_names.size();
  const Context* last = nullptr;
  for (const Token& t : args) {
    // Tokens of one statement share one context: set it once per run of equal contexts.
    if (t.pos && t.pos->context && t.pos->context.get() != last) {
      last = t.pos->context.get();
      t.pos->context->set_display(display_name);
    }
  }
  // Callers never read their arguments after the call, so the list is fitted in place: extra
  // arguments dropped, missing ones 0 at the call.
  if (args.size() > n) args.resize(n);
  while (args.size() < n) args.push_back(Token::number(0, pos));
  return def->op(args, log, vartable, pos);
}

void BuiltInFunction::set_displays(std::span<const PosRef* const> positions) const {
  set_displays_in_line(positions);
}

bool BuiltInFunction::value_set(std::span<const Value* const> args, VarTable& vars,
                                const Symbol* name) const {
  Value value;
  if (!def->value(args, value)) return false;
  vars.set(name, std::move(value));
  return true;
}

TableRef make_module_table(const ModuleDef& def) {
  auto t = make_table();
  Text mod = make_text(def.name);
  for (const BuiltinDef& m : def.members) {
    // Members named by the interned names, which chains look them up by.
    const Text& name = intern(m.name)->text;
    t->setMethod(name, Value(make_shared_ref<BuiltInFunction>(name, mod, &m)));
  }
  if (def.extras) def.extras(*t);
  t->set_repr(def.display.empty() ? "<built-in module " + std::string(def.name) + ">"
                                  : std::string(def.display));
  return t;
}

}  // namespace tarnel
