// Call statements: name args and t.a[i].m args, without bars; the result is dropped.
#include "base/failures.h"
#include "core/builtin.h"
#include "core/evaluator.h"
#include "core/exec.h"
#include "core/function.h"
#include "core/table.h"
#include "core/vartable.h"
#include "front/lexer.h"

namespace tarnel {

Result<TokenList> chain_run(const Token& name, const AttrChain& chain, size_t count,
                            Interpreter& in) {
  TokenList attrs;
  attrs.reserve(1 + 3 * count);
  attrs.push_back(name);
  for (size_t i = 0; i < count; ++i) {
    const AttrEntry& entry = chain[i];
    if (entry.is_attr) {
      attrs.emplace_back(TokType::Op, Value(operator_text(".")), entry.name.pos);
      attrs.push_back(entry.name);
      continue;
    }
    if (entry.index.empty()) return fail(in.log, "invalid bracket syntax", name.pos);
    TRY(Token index, evaluator().value(entry.index, in.vartable, in.log, name.pos));
    const PosRef& at = entry.index.front().pos;
    attrs.emplace_back(TokType::Op, Value(operator_text("[")), at);
    attrs.push_back(std::move(index));
    attrs.emplace_back(TokType::Op, Value(operator_text("]")), at);
  }
  return attrs;
}

namespace {

// The callee, or the statement's own error. Kept out of exec_call so that the frame a
// recursion through call statements repeats holds only what the call itself needs.
[[gnu::noinline]] Result<Value> callee(const AST& node, Interpreter& in) {
  const Token& funcname = node.name;
  const std::string& function_name = funcname.text();
  Value function;
  std::string chain_text;  // what a chain rendered as text, when it did
  bool rendered_text = false;
  if (node.chain.empty()) {
    const Value* bound = in.vartable.get(funcname.sym);
    if (bound) function = *bound;
  } else {
    const Value* origin_func = in.vartable.get(funcname.sym);
    if (!origin_func) return fail(in.log, "undefined name '" + function_name + "'", funcname.pos);
    if (!origin_func->is_table())
      return fail(in.log, "invalid object-oriented syntax", funcname.pos);
    TRY(TokenList attrs, chain_run(funcname, node.chain, node.chain.size(), in));
    TRY(Rendered rendered, evaluator().resolve(attrs, in.vartable, in.log, funcname.pos));
    if (auto* text = std::get_if<std::string>(&rendered)) {
      chain_text = std::move(*text);
      rendered_text = true;
    } else {
      function = std::get<Value>(std::move(rendered));
    }
  }

  if (function.is_func() || function.is_builtin()) return function;
  if (function.is_none() && !rendered_text)
    return fail(in.log, "undefined name '" + function_name + "'", funcname.pos);
  if (function.is_table()) return fail(in.log, "function is required (got table)", funcname.pos);
  if (rendered_text) {
    // The rendering puts a blank before every piece.
    std::string_view shown(chain_text);
    if (!shown.empty()) shown.remove_prefix(1);
    return fail(in.log, std::string(shown) + " is not a function", funcname.pos);
  }
  if (!node.chain.empty())
    return fail(in.log,
                std::string("function is required (got ") +
                    (function.is_module() ? "module" : "object") + ")",
                funcname.pos);
  return fail(in.log, "'" + function_name + "' is not a function", funcname.pos);
}

[[gnu::noinline]] Failure too_deep(Interpreter& in, const Token& funcname) {
  return fail(in.log, "maximum recursion depth exceeded", funcname.pos);
}

}  // namespace

Status exec_call(const AST& node, Interpreter& in) {
  const Token& funcname = node.name;
  Value function;
  const Value* bound = node.chain.empty() ? in.vartable.get(funcname.sym) : nullptr;
  if (bound && (bound->is_func() || bound->is_builtin())) {
    function = *bound;
  } else {
    TRY(function, callee(node, in));
  }

  TRY(std::vector<Token> arguments,
      evaluator().arguments(node.tokens, in.vartable, in.log, funcname.pos));

  check_interrupt();
  try {
    if (function.is_func()) {
      CHECK(function.as_func()->execute(arguments, in.log, in.vartable, funcname.pos));
    } else {
      CHECK(function.as_builtin()->execute(arguments, in.log, funcname.pos, &in.vartable));
    }
  } catch (const DepthFailure&) {
    return too_deep(in, funcname);
  }
  return ok_status();
}

}  // namespace tarnel
