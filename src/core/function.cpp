#include "core/function.h"

#include "core/exec.h"
#include "core/vartable.h"

namespace tarnel {

Result<CallResult> Function::execute(std::vector<Token>& args, const LogRef& log,
                                     VarTable& vartable, const PosRef& pos) {
  // Keep the body alive whatever the call rebinds.
  const BodyRef body = codes;
  static const TokenList no_tokens;
  const TokenList& tokens = body ? body->tokens : no_tokens;

  // The called name becomes the display name of every context the body's tokens hold. The
  // tokens of one body nearly always share one context, and setting a name twice changes
  // nothing, so only changes of context are visited.
  const Context* last = nullptr;
  for (const Token& t : tokens) {
    Context* c = t.pos ? t.pos->context.get() : nullptr;
    if (c && c != last) {
      c->set_display(name);
      last = c;
    }
  }

  if (tokens.empty()) {
    CallResult none;
    none.value = Token(TokType::Num, Value(int64_t(0)), pos);
    return none;
  }
  TRY(ParsedBody statements, parse_body(*body, log));

  VarTable scope = vartable.copy();
  for (size_t i = 0; i < arg_names.size(); ++i) {
    const Text& param = arg_names[i].value.as_text_ref();
    scope.set(param, i < args.size() ? args[i].value : Value(int64_t(0)));
  }

  Interpreter interpreter(*statements, log, tokens.back().pos ? tokens.back().pos->context
                                                              : ContextRef(),
                          scope, false, true);
  TRY(Outcome outcome, interpreter.execute());
  CallResult result;
  if (outcome.kind == Outcome::Kind::Give) {
    result.gave = true;
    result.given = std::move(outcome.given);
  } else {
    result.value = Token(TokType::Num, Value(int64_t(0)), pos);
  }
  return result;
}

}  // namespace tarnel
