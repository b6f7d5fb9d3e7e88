// Sums of counts and calls of built-ins on values: the short ways of runs such as
// |len t| - 1, n + |string.count s, ","| and x = |string.upper s|, which read their arguments
// where they stand.
#include <span>

#include "core/builtin.h"
#include "core/evaluator.h"
#include "core/table.h"
#include "core/vartable.h"
#include "eval/exprtext_tree.h"
#include "eval/plan.h"
#include "eval/quick_place.h"

namespace tarnel::eval {

namespace {

// The lone arguments of site read from run, for lone_builtin, when each is a name or a literal
// that is its own value and the chain is a name or one member of it.
void prepare_lone(const CallSite& site, std::span<const Token> run) {
  static_assert(CallSite::Lone::kArgs == ArgumentValues::kMost);
  // The lookups of the short way take only names.
  if (site.members.size() > 1 || site.args.size() > CallSite::Lone::kArgs || !site.callee) return;
  CallSite::Lone lone;
  if (!site.members.empty()) {
    lone.member = run[site.members[0]].sym;
    if (!lone.member) return;
  }
  for (size_t i = 0; i < site.args.size(); ++i) {
    const Token& t = run[site.args[i].begin];
    if (t.type == TokType::Id) {
      if (!t.sym) return;
      lone.names[i] = t.sym;
    } else if (t.type == TokType::Str || (t.type == TokType::Num && t.value.is_number())) {
      lone.literals[i] = &t.value;
    } else {
      return;
    }
    lone.positions[i] = &t.pos;
  }
  lone.n = static_cast<uint8_t>(site.args.size());
  lone.run = run.data();
  site.lone = lone;
}

// quick_builtin for a site prepare_lone read from run: the same lookups and the same
// outcome, the tokens left unread.
// places: vars.places(), which the names are read from first.
[[gnu::always_inline]] inline const BuiltInFunction* lone_builtin(const CallSite& site,
                                                                  const VarTable& vars,
                                                                  const VarTable::Places& places,
                                                                  const Value** values,
                                                                  const PosRef** positions) {
  CallSite::Lone& lone = site.lone;
  const Value* target = places.get(site.callee);
  if (!target) target = vars.get_in_line(site.callee);
  if (!target) return nullptr;
  if (lone.member) {
    if (!target->is_table() || !site.chain_closed) return nullptr;
    target = target->as_table()->getMethod(*lone.member);
    if (!target) return nullptr;
  }
  if (!target->is_builtin()) {
    site.user_callee = target->is_func();
    return nullptr;
  }
  const BuiltInFunction& callee = *target->as_builtin();
  const size_t n = lone.n;
  if (callee.def != lone.takes) {
    if (!callee.gives_values(n)) return nullptr;
    lone.takes = callee.def;
  }
  for (size_t i = 0; i < n; ++i) {
    const Value* v;
    if (const Symbol* name = lone.names[i]) {
      v = places.get(name);
      if (!v) v = vars.get_in_line(name);
      if (!v)
        v = &kUnboundValue;
      else if (!v->is_number() && !v->is_str() && !v->is_reference())
        return nullptr;
    } else {
      v = lone.literals[i];
    }
    values[i] = v;
    positions[i] = lone.positions[i];
  }
  return &callee;
}

// The built-in a plan's call reaches, found as run_plan finds it, when it runs on values and
// every argument is one token whose value stands where it is (call_builtin_piece's short way):
// values and positions are then set. Null otherwise, having only read names and tables.
[[gnu::always_inline]] inline const BuiltInFunction* quick_builtin(const CallSite& site,
                                                                   std::span<const Token> run,
                                                                   const VarTable& vars,
                                                                   const Value** values,
                                                                   const PosRef** positions) {
  if (site.lone.run == run.data()) [[likely]]
    return lone_builtin(site, vars, vars.places(), values, positions);
  const Value* target = vars.get_in_line(run[site.name].sym);
  if (!target) return nullptr;
  if (!site.members.empty()) {
    if (!target->is_table() || !site.chain_closed) return nullptr;
    for (uint32_t m : site.members) {
      if (!target->is_table()) return nullptr;
      const Token& n = run[m];
      target =
          n.sym ? target->as_table()->getMethod(*n.sym) : target->as_table()->getMethod(n.text());
      if (!target) return nullptr;
    }
  }
  if (!target->is_builtin()) {
    site.user_callee = target->is_func();
    return nullptr;
  }
  const BuiltInFunction& callee = *target->as_builtin();
  const size_t n = site.args.size();
  if (!callee.gives_values(n) || n > ArgumentValues::kMost) return nullptr;
  if (site.lone_args < 0) {
    bool lone = true;
    for (const SubRun& arg : site.args)
      lone = lone && arg.plan->own.empty() && arg.end == arg.begin + 1;
    // Literals without escapes are their own values: the tokens never change.
    bool plain = lone;
    for (size_t i = 0; plain && i < n; ++i) {
      const Token& t = run[site.args[i].begin];
      plain = t.type != TokType::Str || (t.value.is_str() && !literal_escapes(t));
    }
    site.lone_args = plain ? 2 : lone;
    if (plain) prepare_lone(site, run);
  }
  for (size_t i = 0; i < n; ++i) {
    const SubRun& arg = site.args[i];
    // One token of this run's own, or of the copy an argument with line ends keeps.
    const Token* t;
    if (site.lone_args) {
      t = &run[arg.begin];
    } else if (arg.plan->own.empty()) {
      if (arg.end != arg.begin + 1) return nullptr;
      t = &run[arg.begin];
    } else {
      if (arg.plan->own.size() != 1) return nullptr;
      t = &arg.plan->own.front();
    }
    // As standing_place reads it, the name looked up in line.
    const Value* v;
    if (t->type == TokType::Str && site.lone_args == 2) {
      v = &t->value;
    } else if (t->type == TokType::Id) {
      v = vars.get_in_line(t->sym);
      if (!v)
        v = &kUnboundValue;
      else if (!v->is_number() && !v->is_str() && !v->is_reference())
        return nullptr;
    } else {
      v = standing_place(*t, &vars);
      if (!v) return nullptr;
    }
    values[i] = v;
    positions[i] = &t->pos;
  }
  return &callee;
}

// Counts and the whole numbers of names and literals counts_value takes stay below this, so
// that any sum or difference of kCountSteps of them stays far inside a machine word and is
// exact as a double.
constexpr int64_t kCountsBelow = int64_t(1) << 40;
constexpr size_t kCountSteps = 16;
constexpr size_t kCountCalls = 4;

bool count_sized(const exprtext::Word& w) {
  return w.dec || (w.i > -kCountsBelow && w.i < kCountsBelow);
}

// counts_value by the plan's pieces and its numbers' steps.
[[gnu::noinline]] bool steps_sum(const Plan& plan, std::span<const Token> run, const VarTable& vars,
                                 exprtext::Word& out) {
  using Code = exprtext::NumberProgram::Code;
  using From = exprtext::NumberProgram::From;
  const exprtext::NumberProgram& numbers = plan.numbers;
  if (plan.adds_only < 0) {
    bool adds = numbers.usable && numbers.chain && numbers.steps.size() <= kCountSteps &&
                plan.slots <= kNamesInline;
    for (size_t i = 0; adds && i < numbers.steps.size(); ++i) {
      const exprtext::NumberProgram::Step& step = numbers.steps[i];
      adds = (i == 0 || step.code == Code::Add || step.code == Code::Subtract) &&
             step.from != From::Stack && (step.from != From::Const || count_sized(step.w));
    }
    plan.adds_only = adds;
  }
  if (!plan.adds_only) return false;
  struct Call {
    const BuiltInFunction* callee;
    uint32_t slot;
    size_t n;
    const Value* values[ArgumentValues::kMost];
    const PosRef* positions[ArgumentValues::kMost];
  };
  Call calls[kCountCalls];
  size_t made = 0;
  exprtext::Word words[kNamesInline];
  for (uint32_t k : plan.steps) {
    const PlanPiece& p = plan.pieces[k];
    if (p.kind == PlanPiece::Kind::Token) continue;
    if (p.kind == PlanPiece::Kind::Name) {
      exprtext::Word& w = words[p.slot];
      if (const Value* v = vars.get_in_line(run[p.at].sym)) {
        if (!exprtext::word_of(*v, w) || !one_piece(w, plan.negatives) || !count_sized(w))
          return false;
      } else {
        w.i = 0;
        w.dec = false;
      }
      continue;
    }
    if (p.kind != PlanPiece::Kind::Call || made == kCountCalls || p.call->user_callee) return false;
    Call& c = calls[made];
    c.callee = quick_builtin(*p.call, run, vars, c.values, c.positions);
    if (!c.callee) return false;
    c.n = p.call->args.size();
    if (!c.callee->counts(std::span<const Value* const>(c.values, c.n))) return false;
    c.slot = p.slot;
    ++made;
  }
  if (made == 0) return false;
  for (size_t i = 0; i < made; ++i) {
    const Call& c = calls[i];
    Value got;
    c.callee->value_of_in_line(std::span<const Value* const>(c.values, c.n),
                               std::span<const PosRef* const>(c.positions, c.n), got);
    exprtext::Word& w = words[c.slot];
    got.small_int(w.i);
    w.dec = false;
  }
  if (numbers.steps.size() <= 2) return exprtext::run_numbers(numbers, words, out);
  // Past two leaves, whole numbers alone, the commonest, are summed here, where no sum of them
  // can overflow, rather than by the general steps.
  int64_t sum = 0;
  for (size_t i = 0; i < numbers.steps.size(); ++i) {
    const exprtext::NumberProgram::Step& step = numbers.steps[i];
    const exprtext::Word& w = step.from == From::Slot ? words[step.slot] : step.w;
    if (w.dec) return exprtext::run_numbers(numbers, words, out);
    sum = i == 0 ? w.i : step.code == Code::Add ? sum + w.i : sum - w.i;
  }
  out.i = sum;
  out.dec = false;
  return true;
}

// The plan's CountSum, found after steps_sum gave a sum over run: where the pieces are names
// and calls alone, each call's arguments read as lone_builtin reads them, and the steps add
// whole numbers to the first leaf; else one found for no run.
void prepare_sum(const Plan& plan, std::span<const Token> run) {
  using Code = exprtext::NumberProgram::Code;
  using From = exprtext::NumberProgram::From;
  auto made = std::make_unique<Plan::CountSum>();
  Plan::CountSum& cs = *made;
  plan.count_sum = std::move(made);
  uint32_t filled = 0;  // a bit for each slot a piece fills
  for (uint32_t k : plan.steps) {
    const PlanPiece& p = plan.pieces[k];
    if (p.kind == PlanPiece::Kind::Token) continue;
    if (p.slot >= kNamesInline) return;
    filled |= 1u << p.slot;
    if (p.kind == PlanPiece::Kind::Name) {
      if (!run[p.at].sym) return;
      cs.name_syms[cs.names] = run[p.at].sym;
      cs.name_slots[cs.names++] = static_cast<uint8_t>(p.slot);
      continue;
    }
    if (p.kind != PlanPiece::Kind::Call || cs.calls == Plan::CountSum::kCalls ||
        p.call->lone.run != run.data())
      return;
    cs.call_sites[cs.calls] = p.call.get();
    cs.call_slots[cs.calls++] = static_cast<uint8_t>(p.slot);
  }
  const std::vector<exprtext::NumberProgram::Step>& steps = plan.numbers.steps;
  if (cs.calls == 0 || steps.empty() || steps.size() > Plan::CountSum::kLeaves ||
      steps[0].code != Code::Push)
    return;
  for (size_t i = 0; i < steps.size(); ++i) {
    const exprtext::NumberProgram::Step& step = steps[i];
    Plan::CountSum::Leaf& leaf = cs.leaf[i];
    leaf.minus = i > 0 && step.code == Code::Subtract;
    if (step.from == From::Slot) {
      if (step.slot >= kNamesInline || !(filled & (1u << step.slot))) return;
      leaf.slot = static_cast<int8_t>(step.slot);
    } else if (step.from == From::Const && !step.w.dec) {
      leaf.number = step.w.i;
    } else {
      return;
    }
  }
  cs.leaves = static_cast<uint8_t>(steps.size());
  cs.run = run.data();
}

// steps_sum by a CountSum found for this run: 1 with out set, 0 where steps_sum refuses too
// (having read no more than it), -1 where a name holds what only steps_sum can tell (having
// only read names).
[[gnu::always_inline]] inline int quick_sum(const Plan& plan, const Plan::CountSum& cs,
                                            const VarTable& vars, exprtext::Word& out) {
  const VarTable::Places places = vars.places();
  int64_t slots[kNamesInline];
  for (size_t k = 0; k < cs.names; ++k) {
    int64_t n = 0;
    const Value* v = places.get(cs.name_syms[k]);
    if (!v) v = vars.get_in_line(cs.name_syms[k]);
    if (v) {
      if (!v->small_int(n) || (n < 0 && !plan.negatives) || n <= -kCountsBelow || n >= kCountsBelow)
        return -1;
    }
    slots[cs.name_slots[k]] = n;
  }
  struct Call {
    const BuiltInFunction* callee;
    const Value* values[ArgumentValues::kMost];
    const PosRef* positions[ArgumentValues::kMost];
  };
  Call calls[Plan::CountSum::kCalls];
  for (size_t k = 0; k < cs.calls; ++k) {
    const CallSite& site = *cs.call_sites[k];
    if (site.user_callee) return 0;
    Call& c = calls[k];
    c.callee = lone_builtin(site, vars, places, c.values, c.positions);
    if (!c.callee || !c.callee->counts(std::span<const Value* const>(c.values, site.lone.n)))
      return 0;
  }
  for (size_t k = 0; k < cs.calls; ++k) {
    const Call& c = calls[k];
    const size_t n = cs.call_sites[k]->lone.n;
    Value got;
    c.callee->value_of_in_line(std::span<const Value* const>(c.values, n),
                               std::span<const PosRef* const>(c.positions, n), got);
    got.small_int(slots[cs.call_slots[k]]);
  }
  int64_t sum = 0;
  for (size_t i = 0; i < cs.leaves; ++i) {
    const Plan::CountSum::Leaf& leaf = cs.leaf[i];
    const int64_t w = leaf.slot < 0 ? leaf.number : slots[leaf.slot];
    sum = leaf.minus ? sum - w : sum + w;
  }
  out.i = sum;
  out.dec = false;
  return 1;
}

// counts_value, in line in the store that binds its sum.
[[gnu::always_inline]] inline bool sum_of_counts(const Plan& plan, std::span<const Token> run,
                                                 const VarTable& vars, exprtext::Word& out) {
  if (const Plan::CountSum* cs = plan.count_sum.get(); cs && cs->run == run.data()) {
    const int known = quick_sum(plan, *cs, vars, out);
    if (known >= 0) return known;
  }
  if (!steps_sum(plan, run, vars, out)) return false;
  if (!plan.count_sum) prepare_sum(plan, run);
  return true;
}

}  // namespace

bool counts_value(const Plan& plan, std::span<const Token> run, const VarTable& vars,
                  exprtext::Word& out) {
  return sum_of_counts(plan, run, vars, out);
}

bool loop_count(const Run& run, const VarTable& vars, Value& out) {
  const Plan* plan = run.plan.get();
  if (!plan || run.size() < 2 || plan->use != Plan::Use::Value || plan->names_only ||
      plan->pieces.size() < 2 || !evaluator().plans)
    return false;
  exprtext::Word number;
  if (!sum_of_counts(*plan, run, vars, number)) return false;
  out = exprtext::value_of(number);
  return true;
}

// name = run or name op= run (its plan's run rewritten) that counts_value computes.
bool store_counts(const Token& name, const Plan& plan, const Run& run, VarTable& vars) {
  const std::span<const Token> tokens =
      plan.own.empty() ? std::span<const Token>(run) : std::span<const Token>(plan.own);
  exprtext::Word number;
  if (!sum_of_counts(plan, tokens, vars, number)) return false;
  if (Value* own = vars.places().private_value(name.sym))
    *own = exprtext::value_of(number);
  else
    vars.assign(name.sym, exprtext::value_of(number));
  return true;
}

// x = |f a, b|, the run the call alone, where the built-in runs on the values: its value
// bound as run_plan gives it. A built-in's operation on values gives a number, a text or a
// table, which is what the run's value then is. False, having set no more than the display
// names the general way sets again, where the operation refuses the values.
bool store_call(const Token& name, const Plan& plan, const Run& run, VarTable& vars) {
  const CallSite& site = *plan.pieces[0].call;
  if (plan.pieces[0].at != 0 || site.close + 1 != run.size()) return false;
  const Value* values[ArgumentValues::kMost];
  const PosRef* positions[ArgumentValues::kMost];
  const BuiltInFunction* callee = quick_builtin(site, run, vars, values, positions);
  if (!callee) return false;
  const size_t n = site.args.size();
  if (callee->writes_into())
    return callee->value_to(std::span<const Value* const>(values, n),
                            std::span<const PosRef* const>(positions, n), vars, name.sym);
  Value value;
  if (!callee->value_of(std::span<const Value* const>(values, n),
                        std::span<const PosRef* const>(positions, n), value))
    return false;
  if (Value* own = vars.places().private_value(name.sym))
    *own = std::move(value);
  else
    vars.assign(name.sym, std::move(value));
  return true;
}

}  // namespace tarnel::eval
