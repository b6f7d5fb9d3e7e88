// give, skip and stop: each ends the statement list it stands in.
#include "core/evaluator.h"
#include "core/exec.h"
#include "core/function.h"
#include "core/table.h"

namespace tarnel {

namespace {

// Several values travel as one table of them, keyed 0, 1, 2, ...
[[gnu::noinline]] void pack(std::vector<Token>& values) {
  TableRef packed = make_table();
  packed->table.reserve(values.size());
  for (Token& v : values) packed->add(std::move(v.value));
  PosRef at = values.front().pos;
  values.clear();
  values.push_back(Token::table(std::move(packed), std::move(at)));
}

}  // namespace

Result<StatementOutcome> exec_give(const AST& node, Interpreter& in) {
  const Token& give = node.name;
  if (!in.func) return fail(in.log, "'give' outside function", give.pos);
  StatementOutcome outcome;
  outcome.kind = StatementOutcome::Kind::Give;
  std::vector<Token>& values = outcome.given;
  values = take_given_list();
  values.reserve(node.lists.size());
  for (const Run& val : node.lists) {
    TRY(Token result, evaluator().value(val, in.vartable, in.log, give.pos));
    values.push_back(std::move(result));
  }
  if (values.size() > 1) pack(values);
  return outcome;
}

Result<StatementOutcome> exec_skip(const AST& node, Interpreter& in) {
  if (!in.loop) return fail(in.log, "'skip' not properly in loop", node.name.pos);
  return StatementOutcome{StatementOutcome::Kind::Skip, {}};
}

Result<StatementOutcome> exec_stop(const AST& node, Interpreter& in) {
  if (!in.loop) return fail(in.log, "'stop' not properly in loop", node.name.pos);
  return StatementOutcome{StatementOutcome::Kind::Stop, {}};
}

}  // namespace tarnel
