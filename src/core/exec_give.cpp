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

}  // namespace

Result<Outcome> exec_give(const AST& node, Interpreter& in) {
  const Token& give = node.name();
  if (!in.given) return fail(in.log, "'give' outside function", give.pos);
  if (node.lists().empty()) return Outcome::Give;
  // Made in the call's slot, which is empty until now.
  if (node.lists().size() == 1) {
    if (in.given_value) {
      CHECK(evaluator().give_value(node.lists().front(), in.vartable, in.log, give.pos,
                                   *in.given_value, *in.given));
      return Outcome::Give;
    }
    CHECK(evaluator().give(node.lists().front(), in.vartable, in.log, give.pos, *in.given));
    return Outcome::Give;
  }
  TRY(Token packed, pack(node, in));
  in.given->emplace(std::move(packed));
  return Outcome::Give;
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
