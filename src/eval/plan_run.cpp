// Running plans: the pieces resolved left to right as the rendering would resolve them, then
// the operator structure computed from their values; the general way taken, with the pieces
// resolved so far, at the first piece whose outcome only it knows.
#include <array>
#include <cmath>
#include <memory>

#include "base/depth.h"
#include "base/limits.h"
#include "base/value_array.h"
#include "core/builtin.h"
#include "core/evaluator.h"
#include "core/function.h"
#include "core/table.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "eval/exprtext_tree.h"
#include "eval/internal.h"
#include "eval/plan.h"
#include "eval/quick_place.h"
#include "eval/user_call.h"

namespace tarnel {

using eval::PlanPiece;

namespace {

// A value the operator structure reads as one piece: a number that is not negative, or a text
// (a negative number is written as a minus and its magnitude).
bool one_piece(const Value& v) {
  if (v.is_int()) {
    const Integer& i = v.as_int();
    return i.is_small() ? i.small() >= 0 : i.sign() > 0;
  }
  if (v.is_dec()) return std::isnan(v.as_dec()) || !std::signbit(v.as_dec());
  return v.is_str();
}

// The same where the plan reads a negative number as the number itself.
bool one_piece(const Value& v, bool negatives) {
  return (negatives && v.is_number()) || one_piece(v);
}

}  // namespace

Result<Token> Evaluate::nested_plan(const eval::SubRun& sub, const PosRef& fallback) {
  return evaluate_nested(sub.tokens(tokens_), fallback, sub.plan.get());
}

namespace eval {

bool names_steps(const Plan& plan, const VarTable* vars, exprtext::Word& out) {
  using From = exprtext::NumberProgram::From;
  if (plan.numbers.chain) {
    // Each leaf read where it is, without the list of the slots' words.
    auto leaf = [&](const exprtext::NumberProgram::Step& s, exprtext::Word& w) {
      if (s.from == From::Const) {
        w = s.w;
        return true;
      }
      return name_word(plan, vars, s.slot, w);
    };
    const exprtext::NumberProgram::Step* s = plan.numbers.steps.data();
    const exprtext::NumberProgram::Step* const end = s + plan.numbers.steps.size();
    if (!leaf(*s, out)) return false;
    for (++s; s != end; ++s) {
      exprtext::Word b;
      if (!leaf(*s, b) || !exprtext::apply(*s, out, b)) return false;
    }
    return true;
  }
  // Whole numbers, the commonest, straight from where they are bound.
  if (exprtext::run_names(plan.numbers, plan.names, vars, plan.negatives, out)) return true;
  exprtext::Word words[kNamesInline];
  for (uint32_t i = 0; i < plan.slots; ++i)
    if (!name_word(plan, vars, i, words[i])) return false;
  return exprtext::run_steps(plan.numbers, words, out);
}

}  // namespace eval

Result<Token> Evaluate::run_plan(const Plan& plan) {
  if (plan.names_only) {
    exprtext::Word number;
    if (eval::names_value(plan, vartable_, number))
      return Result<Token>(std::in_place, TokType::Num, exprtext::value_of(number), first_pos());
  }
  // None for a slot not reached, or for a call that gave nothing.
  ValueArray slots(plan.slots);
  bool any = false;  // a piece resolved, which a table after it cannot follow
  // The pieces before piece k as the general way holds them.
  auto resolved = [&](size_t k, std::vector<Token>& out) {
    eval::resolved_pieces(plan, tokens_, slots, k, out);
  };
  auto hand_over = [&](size_t k, size_t at, Value pending = Value()) -> Result<Token> {
    eval::TokensLease lease;
    resolved(k, lease.get());
    return resume(lease.get(), at, std::move(pending));
  };

  for (uint32_t k : plan.steps) {
    const PlanPiece& p = plan.pieces[k];
    switch (p.kind) {
      case PlanPiece::Kind::Token:
        continue;
      case PlanPiece::Kind::General:
        return hand_over(k, p.at);
      case PlanPiece::Kind::Name: {
        const Token& t = tokens_[p.at];
        const Value* v = vartable_ ? vartable_->get(t.sym) : nullptr;
        if (!v)
          slots[p.slot] = Value(int64_t(0));
        else if (v->is_number() || v->is_str())
          slots[p.slot] = *v;
        else
          return hand_over(k, p.at);
        any = true;
        continue;
      }
      case PlanPiece::Kind::Call: {
        const eval::CallSite& site = *p.call;
        const Token& name = tokens_[site.name];
        const Value* bound = vartable_ ? vartable_->get(site.callee) : nullptr;
        // Anything but a function, or a table whose chain leads to one, is the general way's.
        if (!bound) return hand_over(k, p.at);
        const Value* target = bound;
        if (bound->is_func() || bound->is_builtin()) {
          if (!site.members.empty()) return hand_over(k, p.at);
        } else if (bound->is_table() && !site.members.empty() && site.chain_closed) {
          for (uint32_t m : site.members) {
            if (!target->is_table()) return hand_over(k, p.at);
            const Token& n = tokens_[m];
            target = n.sym ? target->as_table()->getMethod(*n.sym)
                           : target->as_table()->getMethod(n.text());
            if (!target) return hand_over(k, p.at);
          }
          if (!target->is_builtin() && !target->is_func()) return hand_over(k, p.at);
        } else {
          return hand_over(k, p.at);
        }
        CallOutput result;
        if (target->is_func()) {
          // A user function takes only the values; a built-in's messages name positions.
          const FunctionRef function = target->as_func();  // an argument may rebind the name
          // A number or a text comes back alone, straight into the slot, which holds nothing
          // until then.
          Value& got = slots[p.slot];
          if (site.args.size() == 1) {
            // The commonest call, a recursion's step among them, needs no array.
            Value arg;
            const eval::SubRun& a = site.args[0];
            if (!names_argument(a, arg)) CHECK(nested_value(a, a.tokens(tokens_).front().pos, arg));
            CHECK(call(*function, std::span<Value>(&arg, 1), name.pos, got, result));
          } else {
            CHECK(call_with_arguments(*function, site, name.pos, got, result));
          }
          if (!result.single) {
            if (got.is_none()) continue;  // a give of nothing
            any = true;
            continue;
          }
        } else {
          const Value callee = *target;  // an argument may rebind the name
          CHECK(call_builtin_piece(*callee.as_builtin(), site, name.pos, slots[p.slot], result));
          if (!result.single) {
            any = true;
            continue;
          }
        }
        if (!result.single) continue;  // a give of nothing
        if (result.single->value.is_number() || result.single->value.is_str()) {
          slots[p.slot] = std::move(result.single->value);
          any = true;
          continue;
        }
        // A run that is the call alone is its table, function or object, at the run's start.
        if (k == 0 && p.at == 0 && site.close + 1 == tokens_.size() &&
            result.single->value.is_reference())
          return Token::of_value(std::move(result.single->value), first_pos());
        eval::TokensLease lease;
        resolved(k, lease.get());
        return resume(lease.get(), site.close, Value(), &result);
      }
      case PlanPiece::Kind::Access: {
        const eval::AccessSite& site = *p.access;
        const Token& name = tokens_[site.name];
        const Value* bound = vartable_ ? vartable_->get(name.sym) : nullptr;
        // A table after other pieces is the rendering's failure to report.
        if (!bound || !bound->is_table() || any || p.after_token) return hand_over(k, p.at);
        TableRef table = bound->as_table();  // an index may rebind the name
        // Every index is evaluated before any access is applied.
        // Most chains are a step or two: those need no list of their own.
        std::array<Access, 2> few;
        std::vector<Access> more;
        Access* accesses = few.data();
        if (site.steps.size() > few.size()) {
          more.resize(site.steps.size());
          accesses = more.data();
        }
        size_t n = 0;
        PosRef opener;
        for (const eval::AccessStep& step : site.steps) {
          opener = tokens_[step.opener].pos;
          if (!step.index) {
            accesses[n++].name = &tokens_[step.member];
            continue;
          }
          TRY(accesses[n++].index, nested_plan(*step.index, opener));
        }
        TRY(Token got, apply_accesses(table, std::span<const Access>(accesses, n), opener));
        if (got.value.is_reference()) return hand_over(k, site.end, std::move(got.value));
        slots[p.slot] = std::move(got.value);
        any = true;
        continue;
      }
    }
  }

  // Every piece resolved: the numbers' steps, when each slot holds a number of machine size
  // that reads as one piece.
  if (plan.numbers.usable) {
    std::array<exprtext::Word, 8> inline_words;
    std::vector<exprtext::Word> more_words;
    exprtext::Word* words = inline_words.data();
    if (plan.slots > inline_words.size()) {
      more_words.resize(plan.slots);
      words = more_words.data();
    }
    bool fit = true;
    for (uint32_t i = 0; fit && i < plan.slots; ++i)
      fit = exprtext::word_of(slots[i], words[i]) && eval::one_piece(words[i], plan.negatives);
    exprtext::Word result;
    if (fit && exprtext::run_numbers(plan.numbers, words, result)) {
      if (number_out_) {
        *number_out_ = exprtext::value_of(result);
        number_out_ = nullptr;
        return Result<Token>(std::in_place);
      }
      return Result<Token>(std::in_place, TokType::Num, exprtext::value_of(result), first_pos());
    }
  }
  // Else the structure compiled for them, when each slot is one piece.
  const exprtext::Parsed& shape = plan.shape;
  bool plain = shape.kind != exprtext::Parsed::Kind::Unsupported;
  std::array<const Value*, 8> inline_values;
  std::vector<const Value*> more;
  const Value** values = inline_values.data();
  if (plan.slots > inline_values.size()) {
    more.resize(plan.slots);
    values = more.data();
  }
  for (uint32_t i = 0; plain && i < plan.slots; ++i) {
    plain = !slots[i].is_none() && one_piece(slots[i], plan.negatives);
    values[i] = &slots[i];
  }
  if (plain) {
    // A run that is one value (a call's, an access's, a name's) is that value, not a copy.
    if (plan.slots == 1 && shape.kind == exprtext::Parsed::Kind::Tree) {
      const exprtext::Node& root = shape.tree.nodes[shape.tree.root];
      if (root.kind == exprtext::Node::Kind::Slot) {
        Value& v = slots[root.slot];
        const TokType type = v.is_str() ? TokType::Str : TokType::Num;
        return Token(type, std::move(v), first_pos());
      }
    }
    exprtext::TextOutcome outcome =
        shape.kind == exprtext::Parsed::Kind::Tree
            ? exprtext::compute(shape.tree, std::span<const Value* const>(values, plan.slots))
            : exprtext::outcome_of(shape);
    return to_token(outcome);
  }
  eval::TokensLease lease;
  resolved(plan.pieces.size(), lease.get());
  return finish_pieces(lease.get());
}

Result<Token> evaluate_run(const Run& run, VarTable* vartable, const LogRef& log,
                           const PosRef& fallback) {
  if (run.size() == 1) {
    TokType type;
    if (const Value* v = eval::common_value(run.front(), vartable, type))
      return Result<Token>(std::in_place, type, *v, run.front().pos);
    if (auto quick = eval::quick_value(run, vartable)) return std::move(*quick);
  }
  if (!evaluator().plans) return Evaluate(run, vartable, log, fallback).evaluate_whole();
  PlanRef spare;
  const Plan* plan =
      eval::plan_of(run, Plan::Use::Value, spare, [&] { return eval::build_value_plan(run, 0); });
  if (!plan) return Evaluate(run, vartable, log, fallback).evaluate_whole();
  // Numbers and counts (a loop's count): the number alone, as run_plan gives it.
  exprtext::Word number;
  if (!plan->names_only && plan->pieces.size() > 1 && vartable &&
      eval::counts_value(*plan, run, *vartable, number))
    return Result<Token>(std::in_place, TokType::Num, exprtext::value_of(number), run.front().pos);
  return Evaluate(run, vartable, log, fallback).run_plan(*plan);
}

Status evaluate_give_value(const Run& run, VarTable& vars, const LogRef& log,
                           const PosRef& fallback, Value& value, std::optional<Token>& out) {
  // The same evaluation as evaluate_give's; only a number or a text skips its token.
  if (run.size() == 1) {
    TokType type;
    if (const Value* v = eval::common_value(run.front(), &vars, type)) {
      if (type == TokType::Num)
        value = *v;
      else
        out.emplace(type, *v, run.front().pos);
      return ok_status();
    }
  } else if (evaluator().plans) {
    PlanRef spare;
    const Plan* plan =
        eval::plan_of(run, Plan::Use::Value, spare, [&] { return eval::build_value_plan(run, 0); });
    if (plan) {
      exprtext::Word number;
      if (plan->names_only && eval::names_value(*plan, &vars, number)) {
        value = exprtext::value_of(number);
        return ok_status();
      }
      if (!plan->names_only && plan == run.plan.get() && calls_plan(*plan))
        return give_calls(run, vars, log, fallback, value, out);
      return Evaluate(run, &vars, log, fallback).plan_give(*plan, value, out);
    }
    TRY(Token t, Evaluate(run, &vars, log, fallback).evaluate_whole());
    deliver_given(t, value, out);
    return ok_status();
  }
  TRY(Token t, evaluate_run(run, &vars, log, fallback));
  deliver_given(t, value, out);
  return ok_status();
}

Status evaluate_give(const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback,
                     std::optional<Token>& out) {
  // A one-token run's token made where it goes, without a result to move it out of.
  if (run.size() == 1) {
    TokType type;
    if (const Value* v = eval::common_value(run.front(), &vars, type)) {
      out.emplace(type, *v, run.front().pos);
      return ok_status();
    }
  }
  Result<Token> given = evaluate_run(run, &vars, log, fallback);
  if (!given.ok()) return Failure{given.error()};
  out.emplace(std::move(given.value()));
  return ok_status();
}

namespace {

// A number, a text or a name: its value without the token around it, where quick_plain takes
// it. Out of line, so that the frame of evaluate_run_value stays as small as it was.
[[gnu::noinline]] Result<Value> run_value_of_token(const Run& run, VarTable* vartable,
                                                   const LogRef& log, const PosRef& fallback) {
  Value v;
  if (eval::quick_plain(run.front(), vartable, v)) return v;
  TRY(Token t, evaluate_run(run, vartable, log, fallback));
  return std::move(t.value);
}

}  // namespace

Result<Value> evaluate_run_value(const Run& run, VarTable* vartable, const LogRef& log,
                                 const PosRef& fallback) {
  if (run.size() > 1 && evaluator().plans) {
    PlanRef spare;
    const Plan* plan =
        eval::plan_of(run, Plan::Use::Value, spare, [&] { return eval::build_value_plan(run, 0); });
    if (!plan) {
      TRY(Token t, Evaluate(run, vartable, log, fallback).evaluate_whole());
      return std::move(t.value);
    }
    exprtext::Word number;
    if (plan->names_only && eval::names_value(*plan, vartable, number))
      return exprtext::value_of(number);
    if (plan->pieces.size() == 1 && plan->pieces[0].kind == PlanPiece::Kind::Call &&
        plan->pieces[0].call->user_callee)
      return user_call_value(*plan, run, vartable, log, fallback);
    Value value;
    if (!plan->names_only && eval::access_value(*plan, run, vartable, value)) return value;
    // A number computed in machine words comes straight into value (a call's result among
    // them), without a token.
    CHECK(Evaluate(run, vartable, log, fallback).plan_value(*plan, value));
    return value;
  } else if (run.size() == 1) {
    TokType type;
    if (const Value* v = eval::common_value(run.front(), vartable, type)) return *v;
    return run_value_of_token(run, vartable, log, fallback);
  }
  TRY(Token t, evaluate_run(run, vartable, log, fallback));
  return std::move(t.value);
}

Status evaluate_arguments(const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback,
                          std::vector<Token>& args) {
  Evaluate evaluate(run, &vars, log, fallback);
  if (!evaluator().plans) return evaluate.make_parameters(evaluate.tokens_, args);
  PlanRef spare;
  const Plan* plan = eval::plan_of(run, Plan::Use::Arguments, spare,
                                   [&] { return eval::build_arguments_plan(run); });
  // A list that does not split is reported by the general way.
  if (!plan || !plan->split) return evaluate.make_parameters(evaluate.tokens_, args);
  args.reserve(plan->args.size());
  for (const eval::SubRun& a : plan->args) {
    TRY(Token v, evaluate.nested_plan(a, a.tokens(run).front().pos));
    args.push_back(std::move(v));
  }
  return ok_status();
}

}  // namespace tarnel
