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

Result<Token> Evaluate::user_call_plan(const Plan& plan, Function& function) {
  const PlanPiece& p = plan.pieces[0];
  const eval::CallSite& site = *p.call;
  Value got;
  CallOutput result;
  CHECK(call_with_arguments(function, site, tokens_[site.name].pos, got, result));
  // What run_plan does with the call's output. A number or a text alone is the run's value
  // whichever way run_plan computes it.
  if (result.single) {
    Value& v = result.single->value;
    if (v.is_reference()) return Token::of_value(std::move(v), first_pos());
    if (!v.is_number() && !v.is_str()) {
      eval::TokensLease lease;
      return resume(lease.get(), site.close, Value(), &result);
    }
    got = std::move(v);
  } else if (got.is_none()) {
    // A give of nothing leaves no piece: the general way says what the run then is.
    return finish_pieces(std::span<const Token>());
  }
  if (number_out_) {
    *number_out_ = std::move(got);
    number_out_ = nullptr;
    return Result<Token>(std::in_place);
  }
  const TokType type = got.is_str() ? TokType::Str : TokType::Num;
  return Token(type, std::move(got), first_pos());
}

Result<Value> user_call_value(const Plan& plan, const Run& run, VarTable* vars, const LogRef& log,
                              const PosRef& fallback) {
  const PlanPiece& p = plan.pieces[0];
  const eval::CallSite& site = *p.call;
  const Value* bound = vars ? vars->get(run[site.name].sym) : nullptr;
  FunctionRef function;  // an argument may rebind the name
  if (bound && bound->is_func() && p.at == 0 && site.members.empty() &&
      site.close + 1 == run.size())
    function = bound->as_func();
  // A number or a text comes straight into value, as run_plan gives it.
  Value value;
  Evaluate evaluate(run, vars, log, fallback);
  evaluate.number_out_ = &value;
  Result<Token> t = function ? evaluate.user_call_plan(plan, *function) : evaluate.run_plan(plan);
  if (!evaluate.number_out_) return value;
  if (!t.ok()) return Failure{t.error()};
  return std::move(t.value().value);
}

}  // namespace tarnel
