// give, skip and stop: each ends the statement list it stands in.
#include "core/evaluator.h"
#include "core/exec.h"
#include "core/function.h"
#include "core/table.h"

namespace tarnel {

namespace {

// Several values travel as one table of them, keyed 0, 1, 2, ...
[[gnu::noinline]] Result<Token> pack(const AST& node, Interpreter& in) {
  TableRef packed = make_table();
  packed->table.reserve(node.lists().size());
  PosRef at;
  for (const Run& val : node.lists()) {
    TRY(Token result, evaluator().value(val, in.vartable, in.log, node.name().pos));
    if (!at) at = result.pos;
    packed->add(std::move(result.value));
  }
  return Token::table(std::move(packed), std::move(at));
}

// The rare ways out of line, so that the give of one value, which ends most calls, takes a small
// frame.
[[gnu::noinline]] Result<Outcome> give_outside(const AST& node, Interpreter& in) {
  return fail(in.log, "'give' outside function", node.name().pos);
}

[[gnu::noinline]] Result<Outcome> give_packed(const AST& node, Interpreter& in) {
  TRY(Token packed, pack(node, in));
  in.given->emplace(std::move(packed));
  return Outcome::Give;
}

}  // namespace

Result<Outcome> exec_give_any(const AST& node, Interpreter& in) {
  if (!in.given) [[unlikely]]
    return give_outside(node, in);
  const std::vector<Run>& lists = node.lists();
  // Made in the call's slot, which is empty until now.
  if (lists.size() == 1) {
    const Status given =
        in.given_value
            ? evaluator().give_value(lists.front(), in.vartable, in.log, node.name().pos,
                                     *in.given_value, *in.given)
            : evaluator().give(lists.front(), in.vartable, in.log, node.name().pos, *in.given);
    if (!given.ok()) return Failure{given.error()};
    return Outcome::Give;
  }
  if (lists.empty()) return Outcome::Give;
  return give_packed(node, in);
}

Result<Outcome> exec_skip(const AST& node, Interpreter& in) {
  if (!in.loop) return fail(in.log, "'skip' not properly in loop", node.name().pos);
  return Outcome::Skip;
}

Result<Outcome> exec_stop(const AST& node, Interpreter& in) {
  if (!in.loop) return fail(in.log, "'stop' not properly in loop", node.name().pos);
  return Outcome::Stop;
}

}  // namespace tarnel
