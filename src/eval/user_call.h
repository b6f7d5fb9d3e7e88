// A user function's call as a plan's call piece makes it, and its arguments' short way: in
// line where a call piece runs, for every call of a recursion.
#pragma once

#include <new>
#include <span>

#include "base/depth.h"
#include "base/limits.h"
#include "core/function.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "eval/exprtext_tree.h"
#include "eval/plan.h"

namespace tarnel {

// In line in the one run that calls it: a plan's call piece runs for every call of a
// recursion.
[[gnu::always_inline]] inline Status Evaluate::call(Function& callee, std::span<Value> args,
                                                    const PosRef& call_pos, Value& value,
                                                    CallOutput& out) {
  return depth_guarded(
      call_pos, [&] { return callee.call(args, log_, *vartable_, call_pos, value, out.single); });
}

namespace eval {

// names_argument's value made at place, for a run nested no deeper than the limit.
[[gnu::always_inline]] inline bool quick_argument(const SubRun& sub, const VarTable* vars,
                                                  void* place) {
  // A number, or a name of one, the commonest arguments, as quick_plain gives them.
  const Plan& plan = *sub.plan;
  if (plan.one == Plan::One::Name) {
    const Value* v = vars ? vars->get(plan.one_name) : nullptr;
    if (!v) {
      new (place) Value(int64_t(0));
      return true;
    }
    // A whole number of a word, the commonest, by its tag alone.
    int64_t word;
    if (v->small_int(word)) {
      new (place) Value(word);
      return true;
    }
    if (!v->is_number()) return false;
    new (place) Value(*v);
    return true;
  }
  if (plan.one != Plan::One::None) {
    if (plan.one == Plan::One::Other) return false;
    new (place) Value(plan.one_number);
    return true;
  }
  if (!plan.names_only) return false;
  check_depth();  // evaluate_nested's guard
  // One name and a whole number (n - 1), a recursion's commonest, as names_value steps it.
  if (plan.name_int != Plan::NameInt::None) {
    const Value* v = vars ? vars->get_in_line(plan.names[0]) : nullptr;
    int64_t a = 0;
    if (!v || v->small_int(a)) {
      int64_t r;
      if ((a < 0 && !plan.negatives) || !name_int_step(plan, a, r)) return false;
      new (place) Value(r);
      return true;
    }
  }
  exprtext::Word number;
  if (!names_value<NameInt::StepInLine>(plan, vars, number)) return false;
  if (number.dec)
    new (place) Value(number.d);
  else
    new (place) Value(number.i);
  return true;
}

}  // namespace eval

[[gnu::always_inline]] inline bool Evaluate::names_argument_into(const eval::SubRun& sub,
                                                                 void* place) {
  return depth_ < kMaxExpressionNesting && eval::quick_argument(sub, vartable_, place);
}

// out holds nothing: the value is made over it, with nothing to release.
[[gnu::always_inline]] inline bool Evaluate::names_argument(const eval::SubRun& sub, Value& out) {
  return names_argument_into(sub, &out);
}

}  // namespace tarnel
