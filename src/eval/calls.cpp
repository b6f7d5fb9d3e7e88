// Calls between bars: |f a, b|, |math.sqrt x|.
#include <optional>

#include "base/depth.h"
#include "base/failures.h"
#include "base/limits.h"
#include "core/builtin.h"
#include "core/function.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "eval/internal.h"
#include "eval/plan.h"
#include "eval/quick_place.h"

namespace tarnel {

Status Evaluate::make_func(CallOutput& out) {
  advance();
  const Token* name = tok();
  if (!name) return fail(log_, "invalid function callback syntax", tokens_.back().pos);
  if (name->type != TokType::Id) return fail(log_, "invalid function callback syntax", name->pos);
  const Value* bound = vartable_ ? vartable_->get(name->sym) : nullptr;
  if (!bound) return fail(log_, "undefined function '" + name->text() + "'", name->pos);
  if (!bound->is_builtin() && !bound->is_func() && !bound->is_table())
    return fail(log_, "'" + name->text() + "' is not a function", name->pos);
  // Held here: the call may rebind the name.
  Value callee = *bound;
  const size_t name_idx = idx_;
  advance();

  if (callee.is_table()) {
    // A member chain, line ends not skipped: t.a.b.
    if (!tok() || !tok()->is(TokType::Op, ".")) return fail(log_, "expected function", name->pos);
    advance();
    bool want_name = true;
    for (const Token* t = tok(); t; advance(), t = tok()) {
      if (want_name) {
        if (t->type != TokType::Id) return fail(log_, "expected identifier", t->pos);
        want_name = false;
      } else if (t->is(TokType::Op, ".")) {
        want_name = true;
      } else {
        break;
      }
    }
    // The common chain, tables down to a function, is walked directly; any other goes
    // through the text-building walk, which reports its failures.
    const Value* member = &callee;
    size_t at = name_idx + 2;
    for (; at < idx_ && member && member->is_table(); at += 2)
      member = member->as_table()->getMethod(tokens_[at].text());
    if (!want_name && at >= idx_ && member && (member->is_builtin() || member->is_func())) {
      Value found = *member;  // member lives inside callee
      callee = std::move(found);
    } else {
      Evaluate chain(tokens_.subspan(name_idx, idx_ - name_idx), vartable_, log_, name->pos);
      std::string text;
      Value rendered;
      CHECK(chain.render(text, rendered));
      if (!rendered.is_builtin() && !rendered.is_func())
        return fail(log_, "expected function", name->pos);
      callee = std::move(rendered);
    }
  }

  const size_t args_begin = idx_;
  while (tok() && eval::op_char(*tok()) != '|') advance();
  if (!tok()) return fail(log_, "invalid function callback syntax", name->pos);
  std::vector<Token> scratch;
  std::span<const Token> arg_tokens =
      eval::without_newlines(tokens_.subspan(args_begin, idx_ - args_begin), scratch);
  // Borrowed: a call between bars runs for every pass of a loop and every step of a recursion.
  eval::TokensLease args_lease;
  std::vector<Token>& args = args_lease.get();
  CHECK(make_parameters(arg_tokens, args));

  return call(callee, args, name->pos, out);
}

Status Evaluate::call(const Value& callee, std::vector<Token>& args, const PosRef& call_pos,
                      CallOutput& out) {
  if (!callee.is_func()) {
    TRY(Token r, call_builtin(*callee.as_builtin(), args, call_pos));
    out.single = std::move(r);
    return ok_status();
  }
  return depth_guarded(call_pos, [&] {
    return callee.as_func()->call(args, log_, *vartable_, call_pos, out.single);
  });
}

Result<Token> Evaluate::call_builtin(const BuiltInFunction& callee, std::vector<Token>& args,
                                     const PosRef& call_pos) {
  return depth_guarded(call_pos, [&] { return callee.execute(args, log_, call_pos, vartable_); });
}

[[gnu::always_inline]] inline Status Evaluate::builtin_values_output(
    const BuiltInFunction& callee, const Value* const* values, const PosRef* const* positions,
    std::optional<Token>* made, size_t n, const PosRef& call_pos, Value& out, CallOutput& result) {
  drop_brackets();
  if (callee.value_of(std::span<const Value* const>(values, n),
                      std::span<const PosRef* const>(positions, n), out)) {
    if (!out.is_number() && !out.is_str())
      result.single = Token::of_value(std::move(out), n ? *positions[0] : call_pos);
    return ok_status();
  }
  // The operation refuses these values: the tokens' way, with the arguments as they are.
  eval::TokensLease args_lease;
  std::vector<Token>& args = args_lease.get();
  for (size_t i = 0; i < n; ++i) {
    if (made && made[i] && positions[i] == &made[i]->pos)
      args.push_back(std::move(*made[i]));
    else
      args.push_back(Token::of_value(*values[i], *positions[i]));
  }
  return builtin_output(callee, args, call_pos, out, result);
}

Status Evaluate::call_builtin_piece(const BuiltInFunction& callee, const eval::CallSite& site,
                                    const PosRef& call_pos, Value& out, CallOutput& result) {
  const size_t n = site.args.size();
  if (!callee.gives_values(n) || n > ArgumentValues::kMost)
    return builtin_piece(callee, site, call_pos, out, result);
  // The commonest arguments, numbers, texts without escapes and names, read where they stand;
  // at any other the longer way starts over, nothing having run.
  const Value* values[ArgumentValues::kMost];
  const PosRef* positions[ArgumentValues::kMost];
  if (depth_ >= kMaxExpressionNesting) return builtin_piece(callee, site, call_pos, out, result);
  for (size_t i = 0; i < n; ++i) {
    const std::span<const Token> run = site.args[i].tokens(tokens_);
    if (run.size() != 1) return builtin_piece(callee, site, call_pos, out, result);
    const Token& t = run.front();
    const Value* v = eval::standing_place(t, vartable_);
    if (!v) return builtin_piece(callee, site, call_pos, out, result);
    values[i] = v;
    positions[i] = &t.pos;
  }
  return builtin_values_output(callee, values, positions, nullptr, n, call_pos, out, result);
}

Status Evaluate::builtin_piece(const BuiltInFunction& callee, const eval::CallSite& site,
                               const PosRef& call_pos, Value& out, CallOutput& result) {
  const size_t n = site.args.size();
  if (!callee.gives_values(n) || n > ArgumentValues::kMost) {
    eval::TokensLease args_lease;
    std::vector<Token>& args = args_lease.get();
    for (const eval::SubRun& a : site.args) {
      const std::span<const Token> run = a.tokens(tokens_);
      // A one-token argument is its token, made in the list (evaluate_nested's way).
      if (run.size() == 1 && depth_ < kMaxExpressionNesting &&
          eval::quick_token(run.front(), vartable_, args))
        continue;
      TRY(Token v, nested_plan(a, run.front().pos));
      args.push_back(std::move(v));
    }
    return builtin_output(callee, args, call_pos, out, result);
  }
  // No argument holds a call (the first bar after the callee closes it), so nothing rebinds a
  // name while the later ones are evaluated: values are read where they stand.
  const Value* values[ArgumentValues::kMost];
  const PosRef* positions[ArgumentValues::kMost];
  // The tokens of the arguments that are not one token, and decoded literals, made on demand.
  std::optional<Token> made[ArgumentValues::kMost];
  for (size_t i = 0; i < n; ++i) {
    const eval::SubRun& a = site.args[i];
    const std::span<const Token> run = a.tokens(tokens_);
    if (run.size() == 1 && depth_ < kMaxExpressionNesting) {
      const Token& t = run.front();
      const Value* v =
          eval::quick_place(t, vartable_, [&]() -> Value& { return made[i].emplace().value; });
      if (v) {
        values[i] = v;
        positions[i] = &t.pos;
        continue;
      }
    }
    TRY(Token t, nested_plan(a, run.front().pos));
    const Token& m = made[i].emplace(std::move(t));
    values[i] = &m.value;
    positions[i] = &m.pos;
  }
  return builtin_values_output(callee, values, positions, made, n, call_pos, out, result);
}

Status Evaluate::builtin_output(const BuiltInFunction& callee, std::vector<Token>& args,
                                const PosRef& call_pos, Value& out, CallOutput& result) {
  TRY(Token got, call_builtin(callee, args, call_pos));
  if (got.value.is_number() || got.value.is_str())
    out = std::move(got.value);
  else
    result.single = std::move(got);
  return ok_status();
}

bool argument_values(const Run& run, VarTable& vars, ArgumentValues& out) {
  // Only a plan made by the general way's evaluations, which count the run's first one, and
  // kept on the run: the positions point into the plan's tokens, which a spare one for another
  // use would not keep.
  const Plan* kept = run.plan.get();
  if (!kept || kept->use != Plan::Use::Arguments) return false;
  const Plan& plan = *kept;
  if (!plan.split || plan.args.size() > ArgumentValues::kMost) return false;
  static_assert(Plan::kTokenArgs == ArgumentValues::kMost);
  const size_t n = plan.args.size();
  out.size = n;
  const eval::SubRun* args = plan.args.data();
  const Token* tokens_at = run.data();
  for (size_t i = 0; i < n; ++i) {
    const eval::SubRun& a = args[i];
    switch (plan.arg_tokens[i]) {
      case Plan::ArgToken::Name: {
        const Token& t = tokens_at[a.begin];
        const Value* v = vars.get(plan.arg_names[i]);
        if (!v)
          v = &eval::kUnboundValue;
        else if (!v->is_number() && !v->is_str() && !v->is_reference())
          return false;
        out.values[i] = v;
        out.positions[i] = &t.pos;
        continue;
      }
      case Plan::ArgToken::Held: {
        const Token& t = tokens_at[a.begin];
        out.values[i] = &t.value;
        out.positions[i] = &t.pos;
        continue;
      }
      case Plan::ArgToken::Other:
        break;
    }
    const std::span<const Token> tokens = a.tokens(run);
    if (tokens.empty()) return false;
    if (tokens.size() == 1) {
      out.values[i] =
          eval::quick_place(tokens.front(), &vars, [&]() -> Value& { return out.own(i); });
      if (!out.values[i]) return false;
    } else if (a.plan->names_only) {
      check_depth();  // the guard of the nested run the general way makes
      exprtext::Word number;
      if (!eval::names_value(*a.plan, &vars, number)) return false;
      Value& own = out.own(i);
      own = exprtext::value_of(number);
      out.values[i] = &own;
    } else {
      // The nested run's guard, inside which its indexes nest theirs.
      DepthGuard guard;
      Value& own = out.own(i);
      if (!eval::access_value(*a.plan, tokens, &vars, own)) return false;
      out.values[i] = &own;
    }
    out.positions[i] = &tokens.front().pos;
  }
  return true;
}

}  // namespace tarnel
