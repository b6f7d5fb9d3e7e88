// If and loop statements: their bodies run in nested interpreters on the same table.
#include <cmath>

#include "base/failures.h"
#include "core/evaluator.h"
#include "core/exec.h"

namespace tarnel {

namespace {

Result<Token> evaluate(const Run& run, Interpreter& in, const PosRef& fallback) {
  return evaluator().value(run, in.vartable, in.log, fallback);
}

bool truth(const Value& v) {
  if (v.is_int()) return !v.as_int().is_zero();
  if (v.is_dec()) return v.as_dec() != 0;
  if (v.is_str()) return !v.as_str().empty();
  return !v.is_none();
}

const Body kNoBody;

}  // namespace

Result<StatementOutcome> exec_loop(const AST& node, Interpreter& in) {
  const Run& number = node.tokens;
  bool has_amount = false;
  Value amount;
  if (!number.empty()) {
    TRY(Token result, evaluate(number, in, node.name.pos));
    if (!result.is(TokType::Num))
      return fail(in.log,
                  "loop amount is not a number (got " + std::string(type_name(result.type)) + ")",
                  result.pos);
    has_amount = true;
    amount = std::move(result.value);
  }
  TRY(const std::vector<AST>* body, parse_body(node.body ? *node.body : kNoBody, in.log));

  // A count of passes is a whole number; a decimal one is the host's refusal.
  int64_t passes = 0;
  if (has_amount) {
    if (!amount.is_int())
      throw HostFailure("loop amount must be a whole number (got " + format_number(amount) + ")");
    const Integer& count = amount.as_int();
    if (count.sign() <= 0) return StatementOutcome{};
    // Beyond a machine word the loop cannot end before the process does anyway.
    passes = count.fits_int64() ? count.small() : INT64_MAX;
  }
  // Every pass runs the same parsed list: nothing a pass does changes it, so the copy per
  // pass would be unobservable.
  for (int64_t pass = 0; !has_amount || pass < passes; ++pass) {
    check_interrupt();
    if (body->empty()) continue;
    Interpreter interpreter(*body, in.log, in.context, in.vartable, true, in.func);
    interpreter.contexted = true;  // the loop statement set it on its whole body
    TRY(StatementOutcome outcome, interpreter.execute());
    if (outcome.kind == StatementOutcome::Kind::Skip) continue;
    if (outcome.kind == StatementOutcome::Kind::Stop) break;
    if (outcome.kind == StatementOutcome::Kind::Give && in.func) return outcome;
  }
  return StatementOutcome{};
}

Result<StatementOutcome> exec_if(const AST& node, Interpreter& in) {
  TRY(const Value condition,
      evaluator().plain_value(node.tokens, in.vartable, in.log, node.name.pos));
  const bool is_true = truth(condition);
  // Both bodies are parsed before either runs, so a syntax error in either is reported.
  TRY(const std::vector<AST>* body, parse_body(node.body ? *node.body : kNoBody, in.log));
  TRY(const std::vector<AST>* else_body,
      parse_body(node.else_body ? *node.else_body : kNoBody, in.log));
  const std::vector<AST>& chosen = is_true ? *body : *else_body;
  if (chosen.empty()) return StatementOutcome{};
  Interpreter interpreter(chosen, in.log, in.context, in.vartable, in.loop, in.func);
  interpreter.contexted = true;  // the if statement set it on both bodies
  return interpreter.execute();
}

}  // namespace tarnel
