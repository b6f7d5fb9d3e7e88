// Calls between bars: |f a, b|, |math.sqrt x|.
#include "base/failures.h"
#include "core/builtin.h"
#include "core/function.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "eval/internal.h"

namespace tarnel {

Result<Evaluate::CallOutput> Evaluate::make_func() {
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

  return call(callee, args, name->pos);
}

Result<Evaluate::CallOutput> Evaluate::call(const Value& callee, std::vector<Token>& args,
                                            const PosRef& call_pos) {
  CallOutput out;
  if (!callee.is_func()) {
    TRY(Token r, call_builtin(*callee.as_builtin(), args, call_pos));
    out.single = std::move(r);
    return out;
  }
  drop_brackets();
  try {
    TRY(CallResult r, callee.as_func()->execute(args, log_, *vartable_, call_pos));
    if (r.has_value) out.single = std::move(r.value);
  } catch (const DepthFailure&) {
    // The innermost call reports it; the error then travels up as any other.
    return fail(log_, "maximum recursion depth exceeded", call_pos);
  }
  return out;
}

Result<Token> Evaluate::call_builtin(const BuiltInFunction& callee, std::vector<Token>& args,
                                     const PosRef& call_pos) {
  drop_brackets();
  try {
    return callee.execute(args, log_, call_pos, vartable_);
  } catch (const DepthFailure&) {
    return fail(log_, "maximum recursion depth exceeded", call_pos);
  }
}

Result<Evaluate::CallOutput> Evaluate::call(const Value& callee, std::span<Value> args,
                                            const PosRef& call_pos) {
  drop_brackets();
  CallOutput out;
  try {
    TRY(CallResult r, callee.as_func()->execute(args, log_, *vartable_, call_pos));
    if (r.has_value) out.single = std::move(r.value);
  } catch (const DepthFailure&) {
    return fail(log_, "maximum recursion depth exceeded", call_pos);
  }
  return out;
}

}  // namespace tarnel
