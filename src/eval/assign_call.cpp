// x = |f a, b| where f is a user function: the call made as a plan's call piece makes it,
// without the rest of the plan's way around it. A file of its own, so that the inlining in
// plan_run.cpp stays as it is.
#include "base/lease.h"
#include "core/evaluator.h"
#include "core/function.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "eval/internal.h"
#include "eval/plan.h"

namespace tarnel {

using eval::PlanPiece;

Result<Value> user_call_value(const Plan& plan, const Run& run, VarTable* vars, const LogRef& log,
                              const PosRef& fallback) {
  const PlanPiece& p = plan.pieces[0];
  const eval::CallSite& site = *p.call;
  const Token& name = run[site.name];
  const Value* bound = vars ? vars->get(name.sym) : nullptr;
  Evaluate evaluate(run, vars, log, fallback);
  if (!bound || !bound->is_func() || p.at != 0 || !site.members.empty() ||
      site.close + 1 != run.size()) {
    // As evaluate_run_value would go on, a number coming straight into value.
    Value value;
    evaluate.number_out_ = &value;
    Result<Token> t = evaluate.run_plan(plan);
    if (!evaluate.number_out_) return value;
    if (!t.ok()) return Failure{t.error()};
    return std::move(t.value().value);
  }
  const FunctionRef function = bound->as_func();  // an argument may rebind the name
  Value value;
  Evaluate::CallOutput result;
  const Status called = evaluate.call_with_arguments(*function, site, name.pos, value, result);
  if (!called.ok()) return Failure{called.error()};
  // What run_plan makes of the call's output: a number, a text or a reference alone is the
  // run's value whichever way it computes it.
  if (!result.single) {
    if (!value.is_none()) return value;
    // A give of nothing leaves no piece: the general way says what the run then is.
    TRY(Token t, evaluate.finish_pieces(std::span<const Token>()));
    return std::move(t.value);
  }
  Value& given = result.single->value;
  if (given.is_number() || given.is_str() || given.is_reference()) return std::move(given);
  eval::TokensLease lease;
  TRY(Token t, evaluate.resume(lease.get(), site.close, Value(), &result));
  return std::move(t.value);
}

}  // namespace tarnel
