// An assignment's store by its run's plan: the way the statement takes is found at its first
// store and kept on the plan, so that each later store goes straight to it.
#include "core/evaluator.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "eval/plan.h"

namespace tarnel {

namespace eval {

namespace {

using Store = bool (*)(const Token& name, char op, const Run& run, VarTable& vars);

bool store_nothing(const Token&, char, const Run&, VarTable&) { return false; }

bool store_an_entry(const Token& name, char, const Run& run, VarTable& vars) {
  return store_access(name, *run.plan, run, vars);
}

bool store_a_call(const Token& name, char, const Run& run, VarTable& vars) {
  const Plan& plan = *run.plan;
  // A callee found to be a user function is the general way's from then on.
  return !plan.pieces[0].call->user_callee && store_call(name, plan, run, vars);
}

bool store_a_sum(const Token& name, char, const Run& run, VarTable& vars) {
  return store_counts(name, *run.plan, run, vars);
}

// A text that grows by texts, as compound_value would join it past its numbers' try; else
// numbers and counts.
bool store_a_join_or_sum(const Token& name, char op, const Run& run, VarTable& vars) {
  return store_joined(name, op, run, vars) || store_counts(name, *run.plan, run, vars);
}

// Each kind of number by itself, copied over: a number put over a number is two words written.
[[gnu::always_inline]] inline void put_number(const exprtext::Word& number, Value* own,
                                              const Symbol* sym, VarTable& vars) {
  int64_t held;
  if (own && (own->small_int(held) || own->is_dec())) {
    // A number of a machine word holds nothing to release: the new one is made over it.
    if (number.dec)
      new (own) Value(number.d);
    else
      new (own) Value(number.i);
    return;
  }
  auto put = [&](const Value& value) {
    if (own)
      *own = value;
    else
      vars.set(sym, value);
  };
  if (number.dec)
    put(Value(number.d));
  else
    put(Value(number.i));
}

// name op leaf (every compound of one leaf): the binding found once, read and changed where it
// is when nothing shares it. With kJoin, a compound += that may join texts: a name that holds
// no number goes on to the join, as compound_value tries them in that order.
template <bool kJoin>
bool store_leaf(const Token& name, char, const Run& run, VarTable& vars) {
  using From = exprtext::NumberProgram::From;
  const Plan& plan = *run.plan;
  const exprtext::NumberProgram::Step& step = plan.numbers.steps[1];
  const Symbol* const sym = name.sym;
  Value* own = vars.private_value(sym);
  const Value* left = own ? own : vars.get(sym);
  exprtext::Word number;
  if (!left) {
    number.i = 0;
    number.dec = false;
  } else if (!exprtext::word_of(*left, number) || !one_piece(number, plan.negatives)) {
    // A join's operator is always +: op itself need not be kept. The binding found here is
    // where a text grows.
    if constexpr (kJoin) {
      if (own && own->is_str()) return store_joined_into(name, *own, run, vars);
      return store_joined(name, '+', run, vars);
    }
    return false;
  }
  exprtext::Word b;
  if (step.from == From::Slot) {
    // A join too needs a text on the left.
    if (!name_word(plan, &vars, step.slot, b)) return false;
  } else {
    b = step.w;
  }
  if (!exprtext::apply(step, number, b)) return false;
  put_number(number, own, sym, vars);
  return true;
}

// The leaf way for a step store_step does not take, out of line so that the step itself saves
// no registers.
[[gnu::noinline]] bool step_as_leaf(const Token& name, char op, const Run& run, VarTable& vars) {
  return store_leaf<false>(name, op, run, vars);
}

// name op k, k a whole number, the commonest of all (a counter's step): the word the name's
// own binding holds changed where it is. Anything else is the leaf way's, from the start.
bool store_step(const Token& name, char op, const Run& run, VarTable& vars) {
  const Plan& plan = *run.plan;
  Value* own = vars.private_value(name.sym);
  int64_t a, b;
  if (own && own->small_int(a) && (a >= 0 || plan.negatives)) [[likely]] {
    // Only the three arithmetic steps come here: name_int_step's switch over all ten made every
    // counter's step dearer.
    const int64_t k = plan.name_int_k;
    bool fits;
    switch (plan.name_int) {
      case Plan::NameInt::Add:
        fits = !__builtin_add_overflow(a, k, &b);
        break;
      case Plan::NameInt::Subtract:
        fits = !__builtin_sub_overflow(a, k, &b);
        break;
      default:
        fits = !__builtin_mul_overflow(a, k, &b);
        break;
    }
    if (fits) [[likely]] {
      // A machine-word integer holds nothing to release: the new one is made over it, its
      // kind and word written and nothing read again.
      new (own) Value(b);
      return true;
    }
  }
  return step_as_leaf(name, op, run, vars);
}

// The leaf way out of line, for the name step that declines.
template <bool kJoin>
[[gnu::noinline]] bool name_step_as_leaf(const Token& name, char op, const Run& run,
                                         VarTable& vars) {
  return store_leaf<kJoin>(name, op, run, vars);
}

// name op other, both names bound to machine-word integers (j += i): the step on the two words,
// written over the name's own; anything else the leaf way's, which reads them again.
template <bool kJoin>
bool store_name_step(const Token& name, char op, const Run& run, VarTable& vars) {
  using Code = exprtext::NumberProgram::Code;
  const Plan& plan = *run.plan;
  const exprtext::NumberProgram::Step& step = plan.numbers.steps[1];
  Value* own = vars.private_value(name.sym);
  int64_t a, b, c;
  if (!own || !own->small_int(a)) {
    // A text grows where it is, as the leaf way would find it.
    if constexpr (kJoin) {
      if (own && own->is_str()) return store_joined_into(name, *own, run, vars);
    }
  } else if (a >= 0 || plan.negatives) [[likely]] {
    const Value* other = vars.get(plan.names[step.slot]);
    if (other && other->small_int(b) && (b >= 0 || plan.negatives)) [[likely]] {
      bool fits;
      switch (step.code) {
        case Code::Add:
          fits = !__builtin_add_overflow(a, b, &c);
          break;
        case Code::Subtract:
          fits = !__builtin_sub_overflow(a, b, &c);
          break;
        default:
          fits = !__builtin_mul_overflow(a, b, &c);
          break;
      }
      if (fits) [[likely]] {
        new (own) Value(c);
        return true;
      }
    }
  }
  return name_step_as_leaf<kJoin>(name, op, run, vars);
}

// Any other run of names and numbers: the lookups of its names out of line, as such
// assignments are rarer.
template <bool kJoin>
bool store_names(const Token& name, char op, const Run& run, VarTable& vars) {
  exprtext::Word number;
  if (!names_value<NameInt::General>(*run.plan, &vars, number)) {
    if constexpr (kJoin) return store_joined(name, op, run, vars);
    return false;
  }
  const Symbol* const sym = name.sym;
  put_number(number, vars.private_value(sym), sym, vars);
  return true;
}

// The way of a statement whose run has a plan.
Store store_way(const Token& name, char op, const Run& run, const Plan& plan) {
  using From = exprtext::NumberProgram::From;
  // A compound's plan is made for the rewritten run.
  const Plan::Use use = op == '=' ? Plan::Use::Value : Plan::Use::Compound;
  if (plan.use != use || (use == Plan::Use::Value && run.size() < 2)) return store_nothing;
  // Every join adds to a text by +, its first piece a text literal or a name.
  const bool joins = use == Plan::Use::Compound && op == '+' && !run.empty() &&
                     (run[0].type == TokType::Str || run[0].type == TokType::Id);
  if (!plan.names_only) {
    if (use == Plan::Use::Compound) {
      if (!joins) return plan.numbers.usable ? store_a_sum : store_nothing;
      if (plan.numbers.usable) return store_a_join_or_sum;
      return short_join_shape(run) ? store_short_joined : store_joined;
    }
    // One access chain or one built-in call alone, numbers and counts, or nothing to do here.
    const std::vector<PlanPiece>& pieces = plan.pieces;
    if (pieces.size() != 1) return store_a_sum;
    if (pieces[0].kind == PlanPiece::Kind::Access) return store_an_entry;
    return pieces[0].kind == PlanPiece::Kind::Call ? store_a_call : store_nothing;
  }
  const std::vector<exprtext::NumberProgram::Step>& steps = plan.numbers.steps;
  if (plan.numbers.chain && steps.size() == 2 && steps[0].from == From::Slot &&
      plan.names[steps[0].slot] == name.sym) {
    const Plan::NameInt step = plan.name_int;
    const bool arithmetic = step == Plan::NameInt::Add || step == Plan::NameInt::Subtract ||
                            step == Plan::NameInt::Multiply;
    if (arithmetic) return store_step;
    const exprtext::NumberProgram::Code code = steps[1].code;
    if (steps[1].from == From::Slot && (code == exprtext::NumberProgram::Code::Add ||
                                        code == exprtext::NumberProgram::Code::Subtract ||
                                        code == exprtext::NumberProgram::Code::Multiply))
      return joins ? store_name_step<true> : store_name_step<false>;
    return joins ? store_leaf<true> : store_leaf<false>;
  }
  return joins ? store_names<true> : store_names<false>;
}

}  // namespace

bool store_unasked(const Token& name, char op, const Run& run, VarTable& vars) {
  const Plan& plan = *run.plan;
  plan.store = store_way(name, op, run, plan);
  run.store = plan.store;
  return plan.store(name, op, run, vars);
}

}  // namespace eval

bool store_value(const Token& name, char op, const Run& run, VarTable& vars) {
  const Plan* plan = run.plan.get();
  if (!plan || !evaluator().plans) [[unlikely]] {
    // A lone token has no plan: name = 0 and name = other.
    return !plan && op == '=' && run.size() == 1 && evaluator().plans &&
           eval::store_token(name, run, vars);
  }
  return plan->store(name, op, run, vars);
}

}  // namespace tarnel
