#include "core/function.h"

#include "base/value_array.h"
#include "core/exec.h"
#include "core/statement_loop.h"
#include "core/vartable.h"

namespace tarnel {

namespace {

std::vector<const Symbol*> param_names(const TokenList& arg_names) {
  std::vector<const Symbol*> names;
  for (const Token& t : arg_names) names.push_back(t.sym);
  return names;
}

Function::Shape::Branch branch(const std::vector<AST>& statements) {
  Function::Shape::Branch b;
  b.statements = &statements;
  b.empty = statements.empty();
  if (statements.size() == 1) b.only = statements.data();
  if (statements.size() == 1 && statements.front().type == NodeKind::GiveStatement) {
    const std::vector<Run>& lists = statements.front().lists();
    if (lists.size() == 1 && lists.front().size() == 1) b.give = lists.front().data();
  }
  return b;
}

}  // namespace

Function::Function(const Symbol* name, TokenList arg_names, BodyRef codes)
    : display_name(name),
      arg_names(std::move(arg_names)),
      codes(std::move(codes)),
      params_(param_names(this->arg_names)) {
  const std::vector<const Symbol*>& names = params_.names;
  distinct_params_ = names.size() <= VarTable::kMaxParams;
  for (size_t i = 0; distinct_params_ && i < names.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (names[i] == names[j]) distinct_params_ = false;
}

Status Function::call(const std::vector<Token>& args, const LogRef& log, VarTable& vartable,
                      const PosRef& pos, Given& out) {
  ValueArray values(args.size());
  for (size_t i = 0; i < args.size(); ++i) values[i] = args[i].value;
  return call(values.span(), log, vartable, pos, out);
}

Result<CallResult> Function::execute(const std::vector<Token>& args, const LogRef& log,
                                     VarTable& vartable, const PosRef& pos) {
  Given given;
  CHECK(call(args, log, vartable, pos, given));
  CallResult result;
  if (given) {
    result.has_value = true;
    result.value = std::move(*given);
  }
  return result;
}

bool Function::show_name_on_tokens() {
  const std::span<const Token> tokens = codes ? codes->tokens() : std::span<const Token>();
  Context* first =
      tokens.empty() || !tokens.front().pos ? nullptr : tokens.front().pos->context.get();
  bool alike = first != nullptr;
  const Context* last_set = nullptr;
  for (const Token& t : tokens) {
    Context* c = t.pos ? t.pos->context.get() : nullptr;
    alike = alike && c == first;
    // Setting the same name on the same context again changes nothing.
    if (c && c != last_set) {
      c->set_display(display_name);
      last_set = c;
    }
  }
  if (alike) codes->shared_context = first;
  return !tokens.empty();
}

VarTable Function::scope_by_sets(const VarTable& vartable, std::span<Value> args) const {
  VarTable scope = vartable.copy();
  for (size_t i = 0; i < params_.names.size(); ++i)
    scope.set(params_.names[i], i < args.size() ? std::move(args[i]) : Value(int64_t(0)));
  return scope;
}

Result<const std::vector<AST>*> Function::statements_to_run(const LogRef& log) {
  // The called name becomes the display name of every context the body's tokens hold. A body
  // that shares one was cut from a source (an empty one may have inherited it).
  bool empty;
  if (codes && codes->shared_context) {
    codes->shared_context->set_display(display_name);
    empty = codes->begin == codes->end;
  } else {
    empty = !show_name_on_tokens();
  }
  if (empty) return static_cast<const std::vector<AST>*>(nullptr);  // gives 0 without a run
  const std::vector<AST>* statements = codes->parsed.get();
  if (!statements) {
    TRY(statements, parse_new_body(*codes, log));
  }
  // A parsed body of tokens alike: the display name goes to their one context from now on,
  // once what leads the body is known too.
  if (codes->shared_context && !statements->empty() && learn_lead(*statements)) {
    shape_.context = codes->shared_context;
    shape_.statements = statements;
  }
  return statements;
}

bool Function::learn_lead(const std::vector<AST>& statements) {
  const AST& lead = statements.front();
  if (lead.type != NodeKind::IfStatement) return true;
  // The bodies are parsed when the if first runs; a parse, once made, stays.
  const std::vector<AST>* body = parsed_body(lead.body());
  const std::vector<AST>* else_body = parsed_body(lead.else_body());
  if (!body || !else_body) return false;
  shape_.then_branch = branch(*body);
  shape_.else_branch = branch(*else_body);
  if (statements.size() == 2) {
    const AST& tail = statements.back();
    const std::vector<Run>& lists = tail.lists();
    if (tail.type == NodeKind::GiveStatement && lists.size() == 1 && lists.front().size() > 1) {
      shape_.tail_give = &lists.front();
      shape_.tail_pos = &tail.name().pos;
    }
  }
  return true;
}

// In line in both calls: one of them runs for every step of a recursion.
[[gnu::always_inline]] inline Status Function::run_body(std::span<Value> args, const LogRef& log,
                                                        VarTable& vartable, const PosRef& pos,
                                                        Value* value, Given& out) {
  const std::vector<AST>* statements = shape_.statements;
  if (statements) [[likely]] {
    shape_.context->set_display(display_name);
  } else {
    TRY(statements, statements_to_run(log));
    if (!statements) {
      if (value)
        *value = Value(int64_t(0));
      else
        out = Token::number(0, pos);
      return ok_status();
    }
  }

  VarTable scope =
      distinct_params_ ? vartable.call_copy(params_, args) : scope_by_sets(vartable, args);

  // The definition set its context on every body token; nothing sets another since.
  TRY(Outcome outcome, Interpreter::run_call(*statements, shape_, log, scope, out, value));
  if (outcome != Outcome::Give) {
    if (value)
      *value = Value(int64_t(0));
    else
      out = Token::number(0, pos);
  }
  return ok_status();
}

Status Function::call(std::span<Value> args, const LogRef& log, VarTable& vartable,
                      const PosRef& pos, Given& out) {
  return run_body(args, log, vartable, pos, nullptr, out);
}

Status Function::call(std::span<Value> args, const LogRef& log, VarTable& vartable,
                      const PosRef& pos, Value& value, Given& out) {
  return run_body(args, log, vartable, pos, &value, out);
}

}  // namespace tarnel
