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
[[gnu::noinline]] int lone_truth(const Run& run, const VarTable& vars) {
  const Token& t = run.front();
  if (t.type != TokType::Id || !evaluator().plans) return -1;
  const Value* v = vars.get(t.sym);
  if (!v) return -1;
  int64_t word;
  if (v->small_int(word)) return word != 0;
  if (v->is_dec()) return v->as_dec() != 0;
  if (v->is_int()) return !v->as_int().is_zero();
  return -1;
}

// A leaf of a chain as names_steps reads it, where the name's binding is found without a call
// (see VarTable::quick_get); false where it is not.
[[gnu::always_inline]] inline bool quick_leaf(const Plan& plan, const VarTable& vars,
                                              const exprtext::NumberProgram::Step& s,
                                              exprtext::Word& w) {
  if (s.from == exprtext::NumberProgram::From::Const) {
    w = s.w;
    return true;
  }
  const Value* v = vars.quick_get(plan.names[s.slot]);
  return v && exprtext::word_of(*v, w) && eval::one_piece(w, plan.negatives);
}

// quick_leaf for a whole number in a machine word.
[[gnu::always_inline]] inline bool quick_int(const Plan& plan, const VarTable& vars,
                                             const exprtext::NumberProgram::Step& s, int64_t& out) {
  if (s.from == exprtext::NumberProgram::From::Const) {
    out = s.w.i;
    return !s.w.dec;
  }
  const Value* v = vars.quick_get(plan.names[s.slot]);
  return v && v->small_int(out) && (out >= 0 || plan.negatives);
}

// The truth of a chain (n < 2, i * i >= n) as names_steps computes it, where every name is
// found without a call and no step takes the mixed way: 1 or 0, else -1. It calls nothing, so
// that it needs no frame of its own.
[[gnu::always_inline]] inline int quick_truth(const Plan& plan, const VarTable& vars) {
  // One name and a whole number (n < 2), the commonest, by its step at once as names_value
  // takes it.
  if (plan.name_int != Plan::NameInt::None) {
    const Value* v = vars.quick_get(plan.names[0]);
    int64_t a;
    if (v && v->small_int(a) && (a >= 0 || plan.negatives)) {
      // n < 2, a recursion's end, without the step's dispatch.
      if (plan.name_int == Plan::NameInt::Lt) return a < plan.name_int_k;
      int64_t r;
      return eval::name_int_step(plan, a, r) ? r != 0 : -1;
    }
  }
  if (!plan.numbers.chain) return -1;
  // Two whole numbers compared (x < lo), the next commonest.
  if (plan.numbers.steps.size() == 2) {
    const exprtext::NumberProgram::Step& y = plan.numbers.steps[1];
    int64_t a;
    int64_t b;
    if (y.code == exprtext::NumberProgram::Code::Compare &&
        quick_int(plan, vars, plan.numbers.steps[0], a) && quick_int(plan, vars, y, b))
      return exprtext::compares(y.op, a, b);
  }
  const exprtext::NumberProgram::Step* s = plan.numbers.steps.data();
  const exprtext::NumberProgram::Step* const end = s + plan.numbers.steps.size();
  exprtext::Word a;
  if (s == end || !quick_leaf(plan, vars, *s, a)) return -1;
  for (++s; s != end; ++s) {
    exprtext::Word b;
    if (!quick_leaf(plan, vars, *s, b) || exprtext::apply_alike(*s, a, b) <= 0) return -1;
  }
  return a.dec ? a.d != 0 : a.i != 0;
}

[[gnu::noinline]] int names_truth(const Plan& plan, const VarTable& vars) {
  exprtext::Word number;
  if (!eval::names_value<eval::NameInt::StepInLine>(plan, &vars, number)) return -1;
  // As the value's truth: a decimal that is not zero (NaN among them), an integer not zero.
  return number.dec ? number.d != 0 : number.i != 0;
}

}  // namespace

int evaluate_truth(const Run& run, const VarTable& vars) {
  // Only a plan already made: the first evaluations go the general way, which makes it. A
  // run of one token has none.
  const Plan* plan = run.plan.get();
  if (!plan) return run.size() == 1 ? lone_truth(run, vars) : -1;
  if (run.size() < 2 || plan->use != Plan::Use::Value || !plan->names_only || !evaluator().plans)
    return -1;
  const int quick = quick_truth(*plan, vars);
  if (quick >= 0) return quick;
  return names_truth(*plan, vars);
}

}  // namespace tarnel
