// Calls between bars: |f a, b|, |math.sqrt x|.
#include "builtins/builtin.h"
#include "core/failures.h"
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
  const Value* bound = vartable_ ? vartable_->get(name->text()) : nullptr;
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
    Evaluate chain(tokens_.subspan(name_idx, idx_ - name_idx), vartable_, log_, name->pos);
    std::string text;
    Value member;
    CHECK(chain.render(text, member));
    if (!member.is_builtin() && !member.is_func())
      return fail(log_, "expected function", name->pos);
    callee = std::move(member);
  }

  const size_t args_begin = idx_;
  while (tok() && eval::op_char(*tok()) != '|') advance();
  if (!tok()) return fail(log_, "invalid function callback syntax", name->pos);
  std::vector<Token> scratch;
  std::span<const Token> arg_tokens =
      eval::without_newlines(tokens_.subspan(args_begin, idx_ - args_begin), scratch);
  TRY(std::vector<Token> args, make_parameters(arg_tokens));

  const PosRef& call_pos = name->pos;
  CallOutput out;
  try {
    if (callee.is_func()) {
      TRY(CallResult r, callee.as_func()->execute(args, log_, *vartable_, call_pos));
      if (r.gave)
        out.list = std::move(r.given);
      else
        out.single = std::move(r.value);
    } else {
      TRY(Token r, callee.as_builtin()->execute(args, log_, call_pos, vartable_));
      out.single = std::move(r);
    }
  } catch (const DepthFailure&) {
    // The innermost call reports it; the error then travels up as any other.
    return fail(log_, "maximum recursion depth exceeded", call_pos);
  }
  return out;
}

}  // namespace tarnel
