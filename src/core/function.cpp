#include "core/function.h"

#include "base/value_array.h"
#include "core/exec.h"
#include "core/vartable.h"

namespace tarnel {

Function::Function(Text name, TokenList arg_names, BodyRef codes)
    : name(std::move(name)), arg_names(std::move(arg_names)), codes(std::move(codes)) {
  for (const Token& t : this->arg_names) params_.push_back(t.sym);
  distinct_params_ = params_.size() <= VarTable::kMaxParams;
  for (size_t i = 0; distinct_params_ && i < params_.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (params_[i] == params_[j]) distinct_params_ = false;
}

Result<CallResult> Function::execute(std::vector<Token>& args, const LogRef& log,
                                     VarTable& vartable, const PosRef& pos) {
  ValueArray values(args.size());
  for (size_t i = 0; i < args.size(); ++i) values[i] = args[i].value;
  return execute(values.span(), log, vartable, pos);
}

Result<CallResult> Function::execute(std::span<Value> args, const LogRef& log, VarTable& vartable,
                                     const PosRef& pos) {
  const std::span<const Token> tokens = codes ? codes->tokens() : std::span<const Token>();

  // The called name becomes the display name of every context the body's tokens hold.
  if (codes && codes->shared_context) {
    codes->shared_context->set_display(name);
  } else {
    Context* first =
        tokens.empty() || !tokens.front().pos ? nullptr : tokens.front().pos->context.get();
    bool alike = first != nullptr;
    const Context* last_set = nullptr;
    for (const Token& t : tokens) {
      Context* c = t.pos ? t.pos->context.get() : nullptr;
      alike = alike && c == first;
      // Setting the same name on the same context again changes nothing.
      if (c && c != last_set) {
        c->set_display(name);
        last_set = c;
      }
    }
    if (alike) codes->shared_context = first;
  }

  if (tokens.empty()) {
    CallResult none;
    none.has_value = true;
    none.value = Token::number(0, pos);
    return none;
  }
  TRY(const std::vector<AST>* statements, parse_body(*codes, log));

  VarTable scope = distinct_params_ ? vartable.call_copy(params_, args) : vartable.copy();
  if (!distinct_params_) {
    for (size_t i = 0; i < params_.size(); ++i)
      scope.set(params_[i], i < args.size() ? std::move(args[i]) : Value(int64_t(0)));
  }

  const Token& last = tokens.back();
  static const ContextRef no_context;
  Interpreter interpreter(*statements, log, last.pos ? last.pos->context : no_context, scope, false,
                          true);
  // The definition set its context on every body token; nothing sets another since.
  interpreter.contexted = true;
  TRY(StatementOutcome outcome, interpreter.execute());
  CallResult result;
  if (outcome.kind == StatementOutcome::Kind::Give) {
    result.gave = true;
    result.has_value = outcome.has_value;
    result.value = std::move(outcome.value);
  } else {
    result.has_value = true;
    result.value = Token::number(0, pos);
  }
  return result;
}

}  // namespace tarnel
