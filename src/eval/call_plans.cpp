// Plans whose pieces are calls of user functions: x = |f a, b|, give |f n - 1| + |f n - 2|. Each
// call is made as run_plan's call piece makes it, without the rest of run_plan around it; at a
// piece it is not sure of, the general way takes over from there, as run_plan hands over. A
// file of its own, so that the inlining in plan_run.cpp stays as it is.
#include <new>

#include "base/lease.h"
#include "base/value_array.h"
#include "core/evaluator.h"
#include "core/function.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "eval/internal.h"
#include "eval/plan.h"
#include "eval/user_call.h"

namespace tarnel {

using eval::PlanPiece;

// calls_and_names of a plan whose numbers are one step on its two slots.
constexpr int8_t kTwoSlots = 2;

[[gnu::always_inline]] inline Status Evaluate::arguments_into(Function& callee,
                                                              const eval::CallSite& site,
                                                              std::span<Value> args,
                                                              FunctionRef& held) {
  // Held apart: the values made could otherwise be taken to change the site and this.
  const eval::SubRun* a = site.args.data();
  const VarTable* const vars = vartable_;
  const bool shallow = depth_ < kMaxExpressionNesting;
  for (Value *arg = args.data(), *const end = arg + args.size(); arg != end; ++arg, ++a) {
    if (shallow && eval::quick_argument(*a, vars, arg)) continue;
    if (!held) held = FunctionRef(&callee);
    CHECK(nested_value(*a, a->tokens(tokens_).front().pos, *arg));
  }
  return ok_status();
}

[[gnu::always_inline]] inline Status Evaluate::call_with_arguments_in_line(
    Function& callee, const eval::CallSite& site, const PosRef& call_pos, Value& value,
    CallOutput& out) {
  const size_t n = site.args.size();
  if (n > 4) [[unlikely]]
    return call_with_many(callee, site, call_pos, value, out);
  // A few, the commonest, in place: made and dropped without a loop over their number.
  Value few[4];
  FunctionRef held;
  const std::span<Value> args(few, n);
  CHECK(arguments_into(callee, site, args, held));
  return call(callee, args, call_pos, value, out);
}

Status Evaluate::call_with_arguments(Function& callee, const eval::CallSite& site,
                                     const PosRef& call_pos, Value& value, CallOutput& out) {
  return call_with_arguments_in_line(callee, site, call_pos, value, out);
}

Status Evaluate::call_with_many(Function& callee, const eval::CallSite& site,
                                const PosRef& call_pos, Value& value, CallOutput& out) {
  ValueArray values(site.args.size());
  FunctionRef held;
  CHECK(arguments_into(callee, site, values.span(), held));
  return call(callee, values.span(), call_pos, value, out);
}

// What run_plan makes of the call's output: a number, a text or a reference alone is the
// run's value whichever way it computes it.
[[gnu::always_inline]] inline Status Evaluate::user_call_into(const eval::CallSite& site,
                                                              Function& function, Value& value) {
  CallOutput result;
  CHECK(call_with_arguments_in_line(function, site, tokens_[site.name].pos, value, result));
  if (!result.single) {
    if (!value.is_none()) return ok_status();
    // A give of nothing leaves no piece: the general way says what the run then is.
    TRY(Token t, finish_pieces(std::span<const Token>()));
    value = std::move(t.value);
    return ok_status();
  }
  Value& given = result.single->value;
  if (given.is_number() || given.is_str() || given.is_reference()) {
    value = std::move(given);
    return ok_status();
  }
  eval::TokensLease lease;
  TRY(Token t, resume(lease.get(), site.close, Value(), &result));
  value = std::move(t.value);
  return ok_status();
}

namespace {

// Releases a value made in place, whichever way its maker goes out.
class Released {
 public:
  explicit Released(Value* value) : value_(value) {}
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  ~Released() { value_->~Value(); }

 private:
  Value* const value_;
};

// A give's number into the call's slot, which holds nothing until then (see Evaluator's
// give_value): made over it, with nothing to release.
[[gnu::always_inline]] inline void given_number(Value& value, Value&& number) {
  if (value.is_none()) [[likely]]
    new (&value) Value(std::move(number));
  else
    value = std::move(number);
}

// The callee of a plan that is one call of a name, the whole run, where that name is bound to
// a user function; null otherwise.
[[gnu::always_inline]] inline const Value* user_callee(const Plan& plan, const Run& run,
                                                       const VarTable* vars) {
  const PlanPiece& p = plan.pieces[0];
  const eval::CallSite& site = *p.call;
  if (p.at != 0 || !site.members.empty() || site.close + 1 != run.size() || !vars) return nullptr;
  const Value* bound = vars->get(site.callee);
  return bound && bound->is_func() ? bound : nullptr;
}

}  // namespace

Result<Value> user_call_value(const Plan& plan, const Run& run, VarTable* vars, const LogRef& log,
                              const PosRef& fallback) {
  const Value* bound = user_callee(plan, run, vars);
  Evaluate evaluate(run, vars, log, fallback);
  Value value;
  if (!bound) {
    run.user_call = false;
    // As evaluate_run_value would go on.
    CHECK(evaluate.plan_value(plan, value));
    return value;
  }
  // An assignment of the run may come straight to assign_user_call from now on (not where
  // the plan is a spare one, made for a use the run's own is not for).
  if (&plan == run.plan.get()) run.user_call = true;
  CHECK(evaluate.user_call_into(*plan.pieces[0].call, *bound->as_func(), value));
  return value;
}

Status assign_user_call(const Token& name, const Run& run, VarTable& vars, const LogRef& log) {
  // The run's plan is one call, which user_call_value found a user function last time: the
  // run is that call alone, as the plan never changes, and only the callee's binding may have.
  const Plan& plan = *run.plan;
  const Value* bound = vars.get(plan.pieces[0].call->callee);
  if (!bound || !bound->is_func()) {
    // As the assignment binds the value.
    run.user_call = false;
    Result<Value> result = evaluate_run_value(run, &vars, log, name.pos);
    if (!result.ok()) return Failure{result.error()};
    vars.set(name.sym, result.take());
    return ok_status();
  }
  Evaluate evaluate(run, &vars, log, name.pos);
  Value value;
  CHECK(evaluate.user_call_into(*plan.pieces[0].call, *bound->as_func(), value));
  vars.set(name.sym, std::move(value));
  return ok_status();
}

void eval::resolved_pieces(const Plan& plan, std::span<const Token> run, ValueArray& slots,
                           size_t k, std::vector<Token>& out) {
  for (size_t i = 0; i < k; ++i) {
    const PlanPiece& p = plan.pieces[i];
    if (p.kind == PlanPiece::Kind::Token)
      out.push_back(p.token);
    else if (!slots[p.slot].is_none())
      out.push_back(Token::of_value(slots[p.slot], run[p.at].pos));
  }
}

// give_calls' general way from the token at, after the pieces before piece k; output is the
// call's, whose closing bar is at, when no piece holds it.
[[gnu::noinline]] Status hand_over_calls(Evaluate& evaluate, const Plan& plan, const Run& run,
                                         ValueArray& slots, size_t k, size_t at,
                                         Evaluate::CallOutput* output, Value& value,
                                         std::optional<Token>& out) {
  eval::TokensLease lease;
  eval::resolved_pieces(plan, run, slots, k, lease.get());
  TRY(Token t, evaluate.resume(lease.get(), at, Value(), output));
  deliver_given(t, value, out);
  return ok_status();
}

// give_calls' general way over the values of every piece.
[[gnu::noinline]] Status finish_calls(Evaluate& evaluate, const Plan& plan, const Run& run,
                                      ValueArray& slots, Value& value, std::optional<Token>& out) {
  eval::TokensLease lease;
  eval::resolved_pieces(plan, run, slots, plan.pieces.size(), lease.get());
  TRY(Token t, evaluate.finish_pieces(lease.get()));
  deliver_given(t, value, out);
  return ok_status();
}

bool calls_plan(const Plan& plan) {
  if (plan.calls_and_names < 0) {
    const std::vector<uint32_t>& steps = plan.steps;
    bool fits = !steps.empty() && plan.slots <= kNamesInline && plan.numbers.usable &&
                plan.pieces[steps[0]].kind == PlanPiece::Kind::Call;
    for (size_t i = 0; fits && i < steps.size(); ++i) {
      const PlanPiece::Kind kind = plan.pieces[steps[i]].kind;
      fits = kind == PlanPiece::Kind::Call || kind == PlanPiece::Kind::Name;
    }
    // Two slots and one step on them (a sum of two calls) are finished by their step alone.
    const std::vector<exprtext::NumberProgram::Step>& numbers = plan.numbers.steps;
    const bool two = fits && plan.slots == 2 && plan.numbers.chain && numbers.size() == 2 &&
                     numbers[0].from == exprtext::NumberProgram::From::Slot &&
                     numbers[1].from == exprtext::NumberProgram::From::Slot &&
                     numbers[0].slot != numbers[1].slot;
    plan.calls_and_names = fits ? (two ? kTwoSlots : 1) : 0;
  }
  return plan.calls_and_names;
}

// give_calls in line where give_value_by_plan takes it, a recursion's every give.
[[gnu::always_inline]] inline Status give_calls_in_line(const Run& run, VarTable& vars,
                                                        const LogRef& log, const PosRef& fallback,
                                                        Value& value, std::optional<Token>& out) {
  const Plan& plan = *run.plan;
  const std::vector<uint32_t>& steps = plan.steps;
  Evaluate evaluate(run, &vars, log, fallback);
  ValueArray slots(plan.slots);
  // The callee the last call found, while nothing since can have rebound its name: its
  // arguments only read names, and a call binds in its own table, never in its caller's
  // (which it reads where it stands, unchanged), so |f n - 1| + |f n - 2| finds f once. While
  // none is known both are null, as a lookup of no name finds nothing.
  const Symbol* known = nullptr;
  const Value* known_bound = nullptr;
  for (uint32_t k : steps) {
    const PlanPiece& p = plan.pieces[k];
    if (p.kind == PlanPiece::Kind::Name) {
      const Value* v = vars.get(run[p.at].sym);
      if (!v)
        slots[p.slot] = Value(int64_t(0));
      else if (v->is_number() || v->is_str())
        slots[p.slot] = *v;
      else
        return hand_over_calls(evaluate, plan, run, slots, k, p.at, nullptr, value, out);
      continue;
    }
    const eval::CallSite& site = *p.call;
    const Token& name = run[site.name];
    const Value* bound = site.callee == known ? known_bound : vars.get(site.callee);
    if (!bound || !bound->is_func() || !site.members.empty()) {
      if (k != steps[0])
        return hand_over_calls(evaluate, plan, run, slots, k, p.at, nullptr, value, out);
      // Nothing made yet: run_plan takes the whole run, as evaluate_give_value would.
      return evaluate.plan_give(plan, value, out);
    }
    Function& function = *bound->as_func();
    Value& got = slots[p.slot];
    Evaluate::CallOutput result;
    if (site.args.size() == 1) {
      // Made once, where it is read.
      alignas(Value) unsigned char place[sizeof(Value)];
      Value* const arg = std::launder(reinterpret_cast<Value*>(place));
      const eval::SubRun& a = site.args[0];
      // Held as call_with_arguments holds it.
      FunctionRef held;
      // The run's own evaluator is nested nowhere: no depth to check.
      const bool quick = eval::quick_argument(a, &vars, place);
      if (quick) {
        known = site.callee;
        known_bound = bound;
      } else {
        known = nullptr;
        known_bound = nullptr;
        new (place) Value();
        held = bound->as_func();
      }
      const Released release(arg);
      if (!quick) CHECK(evaluate.nested_value(a, a.tokens(run).front().pos, *arg));
      CHECK(evaluate.call(function, std::span<Value>(arg, 1), name.pos, got, result));
    } else {
      known = nullptr;
      known_bound = nullptr;
      CHECK(evaluate.call_with_arguments(function, site, name.pos, got, result));
    }
    if (!result.single) continue;  // a number or a text in the slot, or a give of nothing
    Value& given = result.single->value;
    if (given.is_number() || given.is_str()) {
      got = std::move(given);
      continue;
    }
    // A run that is the call alone is its table, function or object, at the run's start.
    if (k == 0 && p.at == 0 && site.close + 1 == run.size() && given.is_reference()) {
      Token t = Token::of_value(std::move(given), evaluate.first_pos());
      deliver_given(t, value, out);
      return ok_status();
    }
    return hand_over_calls(evaluate, plan, run, slots, k, site.close, &result, value, out);
  }
  // The numbers' steps, when each slot holds a number of machine size that reads as one piece;
  // else the general way over the values. Two whole numbers by their one step at once.
  if (plan.calls_and_names == kTwoSlots) {
    const exprtext::NumberProgram::Step& x = plan.numbers.steps[0];
    const exprtext::NumberProgram::Step& y = plan.numbers.steps[1];
    int64_t a;
    int64_t b;
    if (slots[x.slot].small_int(a) && slots[y.slot].small_int(b) &&
        ((a >= 0 && b >= 0) || plan.negatives) && exprtext::apply_whole(y, a, b) > 0) {
      given_number(value, Value(a));
      slots.forget_uncounted();
      return ok_status();
    }
  }
  exprtext::Word words[kNamesInline];
  bool fit = true;
  for (uint32_t i = 0; fit && i < plan.slots; ++i)
    fit = exprtext::word_of(slots[i], words[i]) && eval::one_piece(words[i], plan.negatives);
  exprtext::Word number;
  if (fit && exprtext::run_numbers(plan.numbers, words, number)) {
    given_number(value, exprtext::value_of(number));
    // Each slot holds the number of a word: nothing to release.
    slots.forget_uncounted();
    return ok_status();
  }
  return finish_calls(evaluate, plan, run, slots, value, out);
}

Status give_calls(const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback,
                  Value& value, std::optional<Token>& out) {
  return give_calls_in_line(run, vars, log, fallback, value, out);
}

Status give_value_by_plan(const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback,
                          Value& value, std::optional<Token>& out) {
  // Calls of user functions, a recursion's give among them, by their own way in line, and
  // names and numbers as evaluate_give_value computes them: in this one frame.
  if (const Plan* plan = run.plan.get(); plan && evaluator().plans) {
    if (plan->calls_and_names > 0) return give_calls_in_line(run, vars, log, fallback, value, out);
    exprtext::Word number;
    if (plan->names_only && plan->use == Plan::Use::Value && run.size() > 1 &&
        eval::names_value(*plan, &vars, number)) {
      given_number(value, exprtext::value_of(number));
      return ok_status();
    }
  }
  return evaluate_give_value(run, vars, log, fallback, value, out);
}

}  // namespace tarnel
