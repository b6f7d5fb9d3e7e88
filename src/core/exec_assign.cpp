// Assignment statements: name = expression, the compound forms, and a, b = x, y.
#include "core/evaluator.h"
#include "core/exec.h"
#include "core/vartable.h"

namespace tarnel {

namespace {

Result<Token> evaluate(const Run& run, Interpreter& in, const PosRef& fallback) {
  return evaluator().value(run, in.vartable, in.log, fallback);
}

}  // namespace

Status exec_assignment(const AST& node, Interpreter& in) {
  const Token& varname = node.name();
  const Run& value = node.tokens;
  if (value.empty())
    return fail(in.log, "variable assignment syntax got the empty value", varname.pos);
  if (node.assign == '=') {
    // assign_call binds the name itself, so nothing is set here.
    if (value.user_call) return evaluator().assign_call(varname, value, in.vartable, in.log);
    Result<Value> result = evaluator().plain_value(value, in.vartable, in.log, varname.pos);
    if (!result.ok()) return Failure{result.error()};
    in.vartable.set(varname.sym, result.take());
    return ok_status();
  }
  // Set by compound when it changed the name's own binding in place; the result is then not bound
  // again.
  bool stored = false;
  Result<Value> result =
      evaluator().compound(varname, node.assign, value, in.vartable, in.log, varname.pos, stored);
  // Checked before binding, so a failed compound never reaches set.
  if (!result.ok()) return Failure{result.error()};
  if (!stored) in.vartable.set(varname.sym, result.take());
  return ok_status();
}

// With a = 1 and b = 2, a, b = b, a collects 2 and 1 and only then binds a = 2, b = 1. A failing
// value returns before any name is bound.
Status exec_pack_assignment(const AST& node, Interpreter& in) {
  const TokenList& variables = node.names();
  // Every value first, so that no value sees a binding of this statement.
  std::vector<Value> values;
  values.reserve(node.lists().size());
  for (size_t i = 0; i < node.lists().size(); ++i) {
    // A value beyond the last name has no name of its own to report at, so it falls back to the
    // first.
    const PosRef& fallback = i < variables.size() ? variables[i].pos : variables.front().pos;
    TRY(Token result, evaluate(node.lists()[i], in, fallback));
    values.push_back(std::move(result.value));
  }
  // Counts may differ: in a, b = 1, 2, 3 the 3 is evaluated and dropped, while in a, b = 1 the
  // name b is left untouched.
  for (size_t i = 0; i < variables.size() && i < values.size(); ++i)
    in.vartable.set(variables[i].sym, std::move(values[i]));
  return ok_status();
}

}  // namespace tarnel
