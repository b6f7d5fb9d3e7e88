// Conditions whose truth a plan of names and numbers tells, read where the names are bound. A
// file of its own: the conditions of loops and recursions take it at every pass, and it keeps
// its inlining apart from plan_run.cpp's.
#include "core/evaluator.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "eval/plan.h"

namespace tarnel {

namespace {

// A name bound to a number, the commonest lone condition, read where it is bound.
int lone_truth(const Run& run, const VarTable& vars) {
  const Token& t = run.front();
  if (t.type != TokType::Id || !evaluator().plans) return -1;
  const Value* v = vars.get(t.sym);
  if (!v) return -1;
  if (v->is_dec()) return v->as_dec() != 0;
  if (v->is_int()) return !v->as_int().is_zero();
  return -1;
}

}  // namespace

int evaluate_truth(const Run& run, const VarTable& vars) {
  // Only a plan already made: the first evaluations go the general way, which makes it. A
  // run of one token has none.
  const Plan* plan = run.plan.get();
  if (!plan) return run.size() == 1 ? lone_truth(run, vars) : -1;
  if (run.size() < 2 || plan->use != Plan::Use::Value || !plan->names_only || !evaluator().plans)
    return -1;
  exprtext::Word number;
  if (!eval::names_value<eval::NameInt::StepInLine>(*plan, &vars, number)) return -1;
  // As the value's truth: a decimal that is not zero (NaN among them), an integer not zero.
  return number.dec ? number.d != 0 : number.i != 0;
}

}  // namespace tarnel
