// If and loop statements: their bodies run as nested runs of the same interpreter.
#include <cmath>

#include "base/depth.h"
#include "base/failures.h"
#include "core/evaluator.h"
#include "core/exec.h"
#include "core/statement_loop.h"

namespace tarnel {

namespace {

Result<Token> evaluate(const Run& run, Interpreter& in, const PosRef& fallback) {
  return evaluator().value(run, in.vartable, in.log, fallback);
}

bool truth(const Value& v) {
  if (v.is_int()) return !v.as_int().is_zero();
  if (v.is_dec()) return v.as_dec() != 0;
  if (v.is_str()) return !v.as_str().empty();
  return !v.is_none();
}

// A body's statements, parsed now when they were not before.
Result<const std::vector<AST>*> statements_of(const BodyRef& body, const LogRef& log) {
  if (const std::vector<AST>* parsed = parsed_body(body)) return parsed;
  return parse_new_body(*body, log);
}

// Skip and stop are allowed while a loop body runs, and in the if bodies inside it.
class InLoop {
 public:
  explicit InLoop(Interpreter& in) : in_(in), outer_(in.loop) { in.loop = true; }
  ~InLoop() { in_.loop = outer_; }
  InLoop(const InLoop&) = delete;
  InLoop& operator=(const InLoop&) = delete;

 private:
  Interpreter& in_;
  bool outer_;
};

}  // namespace

Result<Outcome> exec_loop(const AST& node, Interpreter& in) {
  const Run& number = node.tokens;
  bool has_amount = false;
  Value amount;
  // Only a run with a plan made may be a sum of counts: a lone number or name has none.
  if (number.plan && evaluator().count(number, in.vartable, amount)) {
    has_amount = true;
  } else if (!number.empty()) {
    TRY(Token result, evaluate(number, in, node.name().pos));
    if (!result.is(TokType::Num))
      return fail(in.log,
                  "loop amount is not a number (got " + std::string(type_name(result.type)) + ")",
                  result.pos);
    has_amount = true;
    amount = std::move(result.value);
  }
  TRY(const std::vector<AST>* body, statements_of(node.body(), in.log));

  // A count of passes is a whole number; a decimal one is the host's refusal.
  int64_t passes = 0;
  int64_t small;
  if (has_amount && amount.small_int(small)) {
    if (small <= 0) return Outcome::Done;
    passes = small;
  } else if (has_amount) {
    if (!amount.is_int())
      throw HostFailure("loop amount must be a whole number (got " + format_number(amount) + ")");
    const Integer& count = amount.as_int();
    if (count.sign() <= 0) return Outcome::Done;
    // Beyond a machine word the loop cannot end before the process does anyway.
    passes = count.fits_int64() ? count.small() : INT64_MAX;
  }
  // Without a count the loop runs until it is left: no process lasts that many passes.
  if (!has_amount) passes = INT64_MAX;
  InLoop in_loop(in);
  if (body->empty()) {
    for (int64_t pass = 0; pass < passes; ++pass) check_interrupt();
    return Outcome::Done;
  }
  // Every pass runs the same parsed list: nothing a pass does changes it, so the copy per
  // pass would be unobservable.
  const AST* const first = body->data();
  const AST* const last = first + body->size();
  check_interrupt();
  // Each pass nests its list one level deeper than the loop: every run a pass makes is left
  // by its end, so the depth at the start of every pass is the first one's, and one guard
  // over them all fails where the first pass's would, and only there.
  DepthGuard depth;
  for (int64_t pass = 1;; ++pass) {
    {
      // The loop statement set context on its whole body. The pass's result is gone before
      // the next check, so that nothing of it is read again.
      TRY(Outcome outcome, (in.run_nodes<false, false>(first, last)));
      if (outcome == Outcome::Stop) break;
      if (outcome == Outcome::Give) return outcome;
    }
    if (pass >= passes) break;
    check_interrupt();
  }
  return Outcome::Done;
}

namespace {

// The truth of a condition that its plan cannot tell, out of line with its message paths.
[[gnu::noinline]] Result<bool> condition_truth(const AST& node, Interpreter& in) {
  const Result<Value> condition =
      evaluator().plain_value(node.tokens, in.vartable, in.log, node.name().pos);
  if (!condition.ok()) return Failure{condition.error()};
  return truth(condition.value());
}

// run_list runs the list as the nested run does.
template <class RunList>
[[gnu::always_inline]] inline Result<Outcome> run_chosen(const std::vector<AST>& chosen,
                                                         Interpreter& in, RunList&& run_list) {
  if (chosen.empty()) return Outcome::Done;
  // A body that is one give, as a function's early return is: run as the nested run would run
  // it, its depth and interrupt check at the same points.
  if (chosen.size() == 1 && chosen.front().type == NodeKind::GiveStatement && evaluator().plans) {
    DepthGuard depth;
    check_interrupt();
    return exec_give(chosen.front(), in);
  }
  // One assignment (a clamp, a step): as the nested run runs it, without its loop.
  if (chosen.size() == 1 && chosen.front().type == NodeKind::VarAssignment && evaluator().plans) {
    CHECK(in.run_assignment(chosen.front()));
    return Outcome::Done;
  }
  return run_list();  // the if statement set context on both bodies
}

// Both bodies are parsed before either runs, so a syntax error in either is reported.
[[gnu::noinline]] Result<Outcome> run_unparsed(const AST& node, Interpreter& in, bool is_true) {
  TRY(const std::vector<AST>* body, statements_of(node.body(), in.log));
  TRY(const std::vector<AST>* else_body, statements_of(node.else_body(), in.log));
  const std::vector<AST>& chosen = is_true ? *body : *else_body;
  return run_chosen(chosen, in, [&] { return in.run(chosen); });
}

}  // namespace

Result<Outcome> exec_if(const AST& node, Interpreter& in, int known) {
  if (known < 0) {
    TRY(const bool is_true, condition_truth(node, in));
    known = is_true;
  }
  const std::vector<AST>* body = parsed_body(node.body());
  const std::vector<AST>* else_body = parsed_body(node.else_body());
  if (!body || !else_body) [[unlikely]]
    return run_unparsed(node, in, known);
  const std::vector<AST>& chosen = known ? *body : *else_body;
  return run_chosen(chosen, in, [&] { return in.run_list<false>(chosen); });
}

}  // namespace tarnel
