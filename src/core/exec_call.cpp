// Call statements: name args and t.a[i].m args, without bars; the result is dropped.
#include <span>

#include "base/failures.h"
#include "base/lease.h"
#include "core/builtin.h"
#include "core/evaluator.h"
#include "core/exec.h"
#include "core/function.h"
#include "core/table.h"
#include "core/vartable.h"
#include "front/lexer.h"

namespace tarnel {

namespace {

// The chain's index runs evaluated in order, one value token per index entry of the first
// count (names take none).
Status chain_indexes(const Token& name, const AttrChain& chain, size_t count, Interpreter& in,
                     TokenList& out) {
  for (size_t i = 0; i < count; ++i) {
    const AttrEntry& entry = chain[i];
    if (entry.is_attr) continue;
    if (entry.index.empty()) return fail(in.log, "invalid bracket syntax", name.pos);
    TRY(Token index, evaluator().value(entry.index, in.vartable, in.log, name.pos));
    out.push_back(std::move(index));
  }
  return ok_status();
}

// The run that renders the first count entries of a chain whose indexes are evaluated.
TokenList chain_tokens(const Token& name, const AttrChain& chain, size_t count,
                       TokenList& indexes) {
  TokenList attrs;
  attrs.reserve(1 + 3 * count);
  attrs.push_back(name);
  size_t k = 0;
  for (size_t i = 0; i < count; ++i) {
    const AttrEntry& entry = chain[i];
    if (entry.is_attr) {
      attrs.emplace_back(TokType::Op, Value(operator_text(".")), entry.name.pos);
      attrs.push_back(entry.name);
      continue;
    }
    const PosRef& at = entry.index.front().pos;
    attrs.emplace_back(TokType::Op, Value(operator_text("[")), at);
    attrs.push_back(std::move(indexes[k++]));
    attrs.emplace_back(TokType::Op, Value(operator_text("]")), at);
  }
  return attrs;
}

// An index token that the rendering would read back as the very same key.
bool plain_index(const Token& t) {
  switch (t.type) {
    case TokType::Num:
      return t.value.is_number();
    case TokType::Str:
      return t.value.is_str() && !t.literal;
    case TokType::Table:
    case TokType::Func:
    case TokType::BuiltinFunc:
    case TokType::Module:
    case TokType::Object:
      return t.value.is_reference();
    default:
      return false;
  }
}

// The function a chain of tables leads to, looked up as the rendering looks each step up;
// null wherever the walk cannot tell (something on the way is missing or no table, the end is
// no function), and the rendering decides.
// Given no index values, a chain with an index is left to the caller.
const Value* walk_chain(const Value* at, const AttrChain& chain, std::span<const Token> indexes) {
  size_t k = 0;
  for (const AttrEntry& entry : chain) {
    if (!at->is_table()) return nullptr;
    const Table& table = *at->as_table();
    if (entry.is_attr) {
      at = entry.name.sym ? table.getMethod(*entry.name.sym) : table.getMethod(entry.name.text());
    } else {
      if (k == indexes.size()) return nullptr;
      const Token& index = indexes[k++];
      if (!plain_index(index)) return nullptr;
      at = table.get(index.value);
    }
    if (!at) return nullptr;
  }
  return at->is_func() || at->is_builtin() ? at : nullptr;
}

// walk_chain without index values, in line for the commonest chain, one member by an
// interned name (module.member).
[[gnu::always_inline]] inline const Value* walk_names(const Value* at, const AttrChain& chain) {
  if (chain.size() != 1 || !chain.front().is_attr || !chain.front().name.sym)
    return walk_chain(at, chain, {});
  if (!at->is_table()) return nullptr;
  at = at->as_table()->getMethod(*chain.front().name.sym);
  return at && (at->is_func() || at->is_builtin()) ? at : nullptr;
}

}  // namespace

Result<TokenList> chain_run(const Token& name, const AttrChain& chain, size_t count,
                            Interpreter& in) {
  TokenList indexes;
  CHECK(chain_indexes(name, chain, count, in, indexes));
  return chain_tokens(name, chain, count, indexes);
}

namespace {

// The callee, or the statement's own error. Kept out of exec_call so that the frame a
// recursion through call statements repeats holds only what the call itself needs.
[[gnu::noinline]] Result<Value> callee(const AST& node, Interpreter& in) {
  const Token& funcname = node.name();
  const std::string& function_name = funcname.text();
  Value function;
  std::string chain_text;  // what a chain rendered as text, when it did
  bool rendered_text = false;
  if (node.chain().empty()) {
    const Value* bound = in.vartable.get(funcname.sym);
    if (bound) function = *bound;
  } else {
    const Value* origin_func = in.vartable.get(funcname.sym);
    if (!origin_func) return fail(in.log, "undefined name '" + function_name + "'", funcname.pos);
    if (!origin_func->is_table())
      return fail(in.log, "invalid object-oriented syntax", funcname.pos);
    TokenList indexes;
    CHECK(chain_indexes(funcname, node.chain(), node.chain().size(), in, indexes));
    // Evaluating the indexes may have rebound the name.
    const Value* origin = indexes.empty() ? origin_func : in.vartable.get(funcname.sym);
    if (evaluator().plans && origin) {
      if (const Value* found = walk_chain(origin, node.chain(), indexes)) return *found;
    }
    TokenList attrs = chain_tokens(funcname, node.chain(), node.chain().size(), indexes);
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
  if (!node.chain().empty())
    return fail(in.log,
                std::string("function is required (got ") +
                    (function.is_module() ? "module" : "object") + ")",
                funcname.pos);
  return fail(in.log, "'" + function_name + "' is not a function", funcname.pos);
}

// A built-in that runs on values, called with arguments that only read names, without their
// tokens; false, having done nothing, where the call takes the general way. Kept out of
// exec_call, as callee is.
[[gnu::noinline]] bool call_on_values(const BuiltInFunction& builtin, const AST& node,
                                      Interpreter& in) {
  if (!builtin.def || !builtin.def->values.fits) return false;
  ArgumentValues values;
  if (!evaluator().argument_values(node.tokens, in.vartable, values) ||
      !builtin.fits_values(values.value_span()))
    return false;
  check_interrupt();
  builtin.execute_values(values.value_span(), values.position_span());
  return true;
}

[[gnu::noinline]] Failure too_deep(Interpreter& in, const Token& funcname) {
  return fail(in.log, "maximum recursion depth exceeded", funcname.pos);
}

// The call with its argument tokens; bound is what exec_call found, a function or not.
[[gnu::noinline]] Status call_with_tokens(const AST& node, Interpreter& in, const Value* bound) {
  const Token& funcname = node.name();
  Value function;
  if (bound && (bound->is_func() || bound->is_builtin())) {
    function = *bound;
  } else {
    TRY(function, callee(node, in));
  }

  // Borrowed: a call statement runs for every pass of a loop.
  Lease<std::vector<Token>, 4096> lease;
  std::vector<Token>& arguments = lease.get();
  CHECK(evaluator().arguments(node.tokens, in.vartable, in.log, funcname.pos, arguments));

  check_interrupt();
  try {
    if (function.is_func()) {
      Given dropped;
      CHECK(function.as_func()->call(arguments, in.log, in.vartable, funcname.pos, dropped));
    } else {
      CHECK(function.as_builtin()->execute(arguments, in.log, funcname.pos, &in.vartable));
    }
  } catch (const DepthFailure&) {
    return too_deep(in, funcname);
  }
  return ok_status();
}

}  // namespace

// The quick way alone in its frame: a loop runs it on every pass.
Status exec_call(const AST& node, Interpreter& in) {
  const Value* bound = in.vartable.get(node.name().sym);
  // A function by name, or down a chain of names (which evaluates nothing) through tables.
  if (bound && !node.chain().empty())
    bound = evaluator().plans ? walk_names(bound, node.chain()) : nullptr;
  // Held where it is bound: the operations that run on values change no binding, and read
  // nothing of the built-in once they run, even where they drop the member holding it.
  if (bound && bound->is_builtin() && evaluator().plans &&
      call_on_values(*bound->as_builtin(), node, in))
    return ok_status();
  return call_with_tokens(node, in, bound);
}

}  // namespace tarnel
