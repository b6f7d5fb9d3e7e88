// A user function's call as a plan's call piece makes it, and its arguments' short way: in
// line where a call piece runs, for every call of a recursion.
#pragma once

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

[[gnu::always_inline]] inline bool Evaluate::names_argument(const eval::SubRun& sub, Value& out) {
  if (depth_ >= kMaxExpressionNesting) return false;
  const std::span<const Token> run = sub.tokens(tokens_);
  if (run.size() == 1) {
    // A number, or a name of one, the commonest arguments, as quick_plain gives them.
    const Token& t = run.front();
    if (t.type == TokType::Id) {
      const Value* v = vartable_ ? vartable_->get(t.sym) : nullptr;
      if (!v) {
        out = Value(int64_t(0));
        return true;
      }
      if (!v->is_number()) return false;
      out = *v;
      return true;
    }
    if (t.type != TokType::Num || !t.value.is_number()) return false;
    out = t.value;
    return true;
  }
  if (!sub.plan->names_only) return false;
  check_depth();  // evaluate_nested's guard
  exprtext::Word number;
  if (!eval::names_value<eval::NameInt::StepInLine>(*sub.plan, vartable_, number)) return false;
  out = exprtext::value_of(number);
  return true;
}

}  // namespace tarnel
