// Compound assignment: name op= run is the run `name op run`, the run's tokens unbracketed.
#include <span>

#include "base/limits.h"
#include "core/evaluator.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "eval/internal.h"
#include "eval/plan.h"
#include "front/lexer.h"

namespace tarnel {

namespace {

// name += text, when name holds a text and the run is one text or name of one: the two joined,
// as the expression would join them, without writing the expression out. A text that only
// the name's binding holds grows in place, so that a text built by appends takes time linear
// in its length. False for any other.
bool joined_text(const Token& varname, char op, std::span<const Token> run, VarTable& vars,
                 Value& out) {
  if (op != '+' || run.size() != 1) return false;
  const Value* left = vars.get(varname.sym);
  if (!left || !left->is_str()) return false;
  const Token& t = run.front();
  std::string decoded;
  const std::string* right = nullptr;
  if (t.type == TokType::Str && t.value.is_str()) {
    if (t.literal && t.text().find('\\') != std::string::npos) {
      decoded = eval::decode_literal(t.text());
      right = &decoded;
    } else {
      right = &t.text();  // a literal without escapes stands for its own characters
    }
  } else if (t.type == TokType::Id) {
    const Value* v = vars.get(t.sym);
    if (!v || !v->is_str()) return false;
    right = &v->as_str();
  } else {
    return false;
  }
  const std::string& a = left->as_str();
  // Past the limit the general way reports the failure.
  if (a.size() + right->size() > kMaxValueBytes) return false;
  if (Value* own = vars.private_value(varname.sym)) {
    if (std::string* grown = text_in_place(own->as_text_ref())) {
      grown->append(*right);
      out = *own;
      return true;
    }
  }
  std::string joined;
  joined.reserve(a.size() + right->size());
  joined += a;
  joined += *right;
  out = Value::text(std::move(joined));
  return true;
}

}  // namespace

Result<Value> compound_value(const Token& name, char op, const Run& run, VarTable& vars,
                             const LogRef& log, const PosRef& fallback) {
  Value result;
  // A text that grows by a text is joined in place of the whole expression's way.
  if (joined_text(name, op, run, vars, result)) return result;
  auto rewrite = [&] {
    TokenList rewritten;
    rewritten.reserve(run.size() + 2);
    const PosRef& at = run.front().pos;
    rewritten.push_back(name);
    rewritten.back().pos = at;
    rewritten.emplace_back(TokType::Op, Value(operator_text(std::string_view(&op, 1))), at);
    rewritten.insert(rewritten.end(), run.begin(), run.end());
    return rewritten;
  };
  if (!evaluator().plans) {
    const TokenList rewritten = rewrite();
    TRY(Token t, evaluate_run(std::span<const Token>(rewritten), &vars, log, fallback));
    return std::move(t.value);
  }
  // The plan keeps the rewritten run it was made for.
  PlanRef spare;
  const Plan& plan = eval::plan_of(run, Plan::Use::Compound, spare, [&] {
    TokenList rewritten = rewrite();
    auto made = eval::build_value_plan(rewritten, 0);
    made->own = std::move(rewritten);
    made->use = Plan::Use::Compound;
    return made;
  });
  if (plan.names_only && eval::names_value(plan, plan.own, &vars, result)) return result;
  TRY(Token t, Evaluate(plan.own, &vars, log, fallback).run_plan(plan));
  return std::move(t.value);
}

}  // namespace tarnel
