// The evaluator of one expression's token run.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/failures.h"
#include "base/result.h"
#include "base/value.h"
#include "core/evaluator.h"
#include "front/ast.h"
#include "front/token.h"

namespace tarnel::exprtext {
struct TextOutcome;
}
namespace tarnel::eval {
class Brackets;
struct CallSite;
struct SubRun;
}  // namespace tarnel::eval

namespace tarnel {

class ValueArray;
class VarTable;
struct Function;
struct CallResult;

// A give's token for a caller that keeps the value alone: a number or a text into value, any
// other value as the token into out.
inline void deliver_given(Token& t, Value& value, std::optional<Token>& out) {
  if (t.value.is_number() || t.value.is_str())
    value = std::move(t.value);
  else
    out.emplace(std::move(t));
}

class Evaluate {
 public:
  static const PosRef& no_position() {
    static const PosRef none;
    return none;
  }

  // tokens is the run itself (not copied); vartable may be null for evaluators used to wrap
  // values only. fallback is where errors of a run without tokens are reported.
  // log and fallback are held by reference: an evaluator lives inside one call of its maker.
  Evaluate(std::span<const Token> tokens, VarTable* vartable, const LogRef& log,
           const PosRef& fallback = no_position())
      : tokens_(tokens), vartable_(vartable), log_(log), fallback_(fallback) {}
  ~Evaluate() = default;
  Evaluate(const Evaluate&) = delete;
  Evaluate& operator=(const Evaluate&) = delete;

  Result<Rendered> as_string();
  Result<Token> start(const Rendered& rendered);
  // start(value, donteval=true): wraps a stored plain value without evaluating it.
  Result<Token> wrap(const Value& value);
  // Splits the run at top-level commas and evaluates each argument.
  Result<std::vector<Token>> make_parameters();

 private:
  friend Result<Token> evaluate_run(std::span<const Token>, VarTable*, const LogRef&,
                                    const PosRef&);
  friend Result<Token> evaluate_run(const Run&, VarTable*, const LogRef&, const PosRef&);
  friend Result<Value> evaluate_run_value(const Run&, VarTable*, const LogRef&, const PosRef&);
  friend Status evaluate_give_value(const Run&, VarTable&, const LogRef&, const PosRef&, Value&,
                                    std::optional<Token>&);
  struct CallOutput;
  friend Status hand_over_calls(Evaluate&, const Plan&, const Run&, ValueArray&, size_t, size_t,
                                CallOutput*, Value&, std::optional<Token>&);
  friend Status finish_calls(Evaluate&, const Plan&, const Run&, ValueArray&, Value&,
                             std::optional<Token>&);
  friend Status give_calls(const Run&, VarTable&, const LogRef&, const PosRef&, Value&,
                           std::optional<Token>&);
  friend Status give_calls_in_line(const Run&, VarTable&, const LogRef&, const PosRef&, Value&,
                                   std::optional<Token>&);
  friend Status assign_user_call(const Token&, const Run&, VarTable&, const LogRef&);
  friend Result<Value> user_call_value(const Plan&, const Run&, VarTable*, const LogRef&,
                                       const PosRef&);
  friend Status evaluate_arguments(const Run&, VarTable&, const LogRef&, const PosRef&,
                                   std::vector<Token>&);
  friend Result<Value> compound_value(const Token&, char, const Run&, VarTable&, const LogRef&,
                                      const PosRef&, bool&);

  // One access of a chain: .name, or [expression] with the expression's value token.
  struct Access {
    const Token* name = nullptr;
    Token index;
  };

  // What a call between bars gave: one value token, or nothing (a give without values).
  struct CallOutput {
    std::optional<Token> single;
  };

  const Token* tok() const { return idx_ < tokens_.size() ? &tokens_[idx_] : nullptr; }
  void advance() { ++idx_; }
  const PosRef& first_pos() const { return tokens_.empty() ? fallback_ : tokens_.front().pos; }

  // The walk of as_string: the text goes to out, a value without text form to pending.
  Status render(std::string& out, Value& pending);
  // Evaluates a rendered text into a value token at the run's first position.
  Result<Token> finish(std::string_view text);
  Result<Token> to_token(exprtext::TextOutcome& outcome);
  // The value token of a whole run, by the shortest way that gives the same result.
  Result<Token> evaluate_whole();
  // The walk of a run that holds calls: as render's, but the pieces stay tokens, so that the
  // short ways can compute them; the rest goes to render from the first token that needs it.
  Result<Token> evaluate_pieces();
  class Pieces;
  // render from the current token on, after the pieces met so far (if any).
  Result<Token> render_rest(const Pieces* pieces);
  // The value token of a run nested in this one (table entry, index, argument), by its plan
  // when it has one.
  Result<Token> evaluate_nested(std::span<const Token> run, const PosRef& fallback,
                                const Plan* plan = nullptr);

  // The value of pieces that hold no call, access or literal: computed when they are plain
  // enough, else rendered after the end of the run.
  Result<Token> finish_pieces(std::span<const Token> pieces);
  // The general way from the token at on, after the pieces resolved so far; pending is the
  // value without text form met just before it. With output, at is the closing bar of a call
  // between bars whose output no piece holds.
  Result<Token> resume(std::span<const Token> pieces, size_t at, Value pending = Value(),
                       CallOutput* output = nullptr);

  // Plans (eval/plan.h): the run's value by its plan; a nested run's by its own.
  Result<Token> run_plan(const Plan& plan);
  // run_plan for a caller that keeps the value alone: a number computed in machine words comes
  // straight into value, without a token, and so does any other value.
  [[gnu::always_inline]] Status plan_value(const Plan& plan, Value& value) {
    number_out_ = &value;
    Result<Token> t = run_plan(plan);
    if (!number_out_) return ok_status();
    if (!t.ok()) return Failure{t.error()};
    value = std::move(t.value().value);
    return ok_status();
  }
  // The same for a give: a number or a text into value, any other value as its token into out.
  [[gnu::always_inline]] Status plan_give(const Plan& plan, Value& value,
                                          std::optional<Token>& out) {
    number_out_ = &value;
    Result<Token> t = run_plan(plan);
    if (!number_out_) return ok_status();
    if (!t.ok()) return Failure{t.error()};
    deliver_given(t.value(), value, out);
    return ok_status();
  }
  Result<Token> nested_plan(const eval::SubRun& sub, const PosRef& fallback);
  // The value of a run that is one call, of this user function: into value, as run_plan gives
  // it.
  Status user_call_into(const eval::CallSite& site, Function& function, Value& value);
  // The value alone of a nested run, into out, in line where a call's arguments are made, for
  // a number, a name of one or a plan of names and numbers; false, having only read names,
  // where nested_value must decide.
  // out holds nothing until then.
  bool names_argument(const eval::SubRun& sub, Value& out);
  // The same, the value made at place, storage that holds no value; nothing made there where
  // it declines.
  bool names_argument_into(const eval::SubRun& sub, void* place);
  // The value alone of a nested run that names_argument declined, into out, without a token
  // where the run is one token.
  Status nested_value(const eval::SubRun& sub, const PosRef& fallback, Value& out);

  Result<TableRef> make_table();
  Result<Token> make_table_access(const TableRef& table);
  Result<Token> apply_accesses(const TableRef& table, std::span<const Access> accesses,
                               const PosRef& opener);
  // The call between bars at idx_; what it gives goes to out, which is empty until then.
  Status make_func(CallOutput& out);
  // Calls a function or built-in with the argument tokens at call_pos.
  Status call(const Value& callee, std::vector<Token>& args, const PosRef& call_pos,
              CallOutput& out);
  // Calls a built-in with the argument tokens at call_pos: what it gives, always one token.
  Result<Token> call_builtin(const BuiltInFunction& callee, std::vector<Token>& args,
                             const PosRef& call_pos);
  // A plan's call of a built-in at call_pos, its arguments evaluated in order: a number or a
  // text goes to out, anything else to result.
  Status call_builtin_piece(const BuiltInFunction& callee, const eval::CallSite& site,
                            const PosRef& call_pos, Value& out, CallOutput& result);
  // The same for any arguments, out of line.
  [[gnu::noinline]] Status builtin_piece(const BuiltInFunction& callee, const eval::CallSite& site,
                                         const PosRef& call_pos, Value& out, CallOutput& result);
  // The built-in's operation on the argument values or, where it refuses them, its call on
  // their tokens (those of made, one per argument, taken where they are the argument's).
  Status builtin_values_output(const BuiltInFunction& callee, const Value* const* values,
                               const PosRef* const* positions, std::optional<Token>* made, size_t n,
                               const PosRef& call_pos, Value& out, CallOutput& result);
  Status builtin_output(const BuiltInFunction& callee, std::vector<Token>& args,
                        const PosRef& call_pos, Value& out, CallOutput& result);
  // Calls a user function with the argument values (moved into its parameters): a number or a
  // text it gives goes to value, anything else to out.
  Status call(Function& callee, std::span<Value> args, const PosRef& call_pos, Value& value,
              CallOutput& out);
  // The same with the arguments of a call site other than one, evaluated in order. The callee
  // is held only from the first argument that names_argument declines: reading names and
  // computing numbers rebinds nothing, and while the call runs its own table keeps what it
  // was found in.
  [[gnu::noinline]] Status call_with_arguments(Function& callee, const eval::CallSite& site,
                                               const PosRef& call_pos, Value& value,
                                               CallOutput& out);
  // call_with_arguments in line, where an assignment of one call makes it.
  Status call_with_arguments_in_line(Function& callee, const eval::CallSite& site,
                                     const PosRef& call_pos, Value& value, CallOutput& out);
  // call_with_arguments' values into args, one per argument, each holding nothing until then;
  // held takes the callee where an argument may rebind the name it was found by.
  Status arguments_into(Function& callee, const eval::CallSite& site, std::span<Value> args,
                        FunctionRef& held);
  // call_with_arguments for more arguments than are made in place.
  [[gnu::noinline]] Status call_with_many(Function& callee, const eval::CallSite& site,
                                          const PosRef& call_pos, Value& value, CallOutput& out);
  Result<std::vector<Token>> make_parameters(std::span<const Token> values);
  // The same into a list the caller holds (appended to).
  Status make_parameters(std::span<const Token> values, std::vector<Token>& result);
  Status render_call_output(CallOutput& result, const Token& closing, std::string& out,
                            Value& pending);

  // Where the brackets of the array that tokens_ views close, made on first use by the
  // outermost run of this expression that covers tokens_; null for a short run, which is
  // scanned as it is. Given up before a call: a recursion must not hold one per level.
  const eval::Brackets* brackets();
  void drop_brackets() {
    if (own_brackets_ || parent_) drop_every_brackets();
  }
  void drop_every_brackets();
  // call() once the brackets are given up. A recursion past the depth limit is reported at
  // call_pos by the innermost call; the error then travels up as any other.
  template <class Call>
  [[gnu::always_inline]] auto depth_guarded(const PosRef& call_pos, Call&& call)
      -> decltype(call()) {
    drop_brackets();
    try {
      return call();
    } catch (const DepthFailure&) {
      return fail(log_, "maximum recursion depth exceeded", call_pos);
    }
  }
  // The index in brackets() of the token at i of tokens_.
  size_t at(const eval::Brackets& b, size_t i) const;
  // The first and the second token of raw that is not a line end (null when none).
  static const Token* solid(std::span<const Token> raw, int nth);

  std::span<const Token> tokens_;
  Evaluate* parent_ = nullptr;  // the run this one is nested in
  // Freed out of line, where the brackets are known: an evaluator is made in line for every
  // run, and most never make brackets of their own.
  struct FreeBrackets {
    void operator()(eval::Brackets* b) const;
  };
  std::unique_ptr<eval::Brackets, FreeBrackets> own_brackets_;
  VarTable* vartable_;
  const LogRef& log_;
  const PosRef& fallback_;
  size_t idx_ = 0;
  int depth_ = 0;  // how deeply this run is nested in its expression
  // Where run_plan puts the number it computes in machine words, instead of a token, for a
  // caller that keeps the value alone; cleared once it holds one (the token is then empty).
  Value* number_out_ = nullptr;
};

// The value of `name op run` (a compound assignment); stored as the evaluator's compound says.
Result<Value> compound_value(const Token& name, char op, const Run& run, VarTable& vars,
                             const LogRef& log, const PosRef& fallback, bool& stored);
// name += texts joined by +, stored as compound_value joins them; false for any other run.
bool store_joined(const Token& name, char op, const Run& run, VarTable& vars);
// Whether the run of name += run, whose compound plan is made, is a or a + b, each a literal
// without escapes or a name: the short appends' shape.
bool short_join_shape(const Run& run);
// store_joined for a run of that shape.
bool store_short_joined(const Token& name, char op, const Run& run, VarTable& vars);
// store_joined for name += run where own, the name's own binding, holds a text.
bool store_joined_into(const Token& name, Value& own, const Run& run, VarTable& vars);

// The value token of a node's run, by the plan it keeps (made at its second evaluation).
Result<Token> evaluate_run(const Run& run, VarTable* vartable, const LogRef& log,
                           const PosRef& fallback);
// The same, put into out (empty until then).
Status evaluate_give(const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback,
                     std::optional<Token>& out);
// The same, a number or a text into value, any other token into out.
Status evaluate_give_value(const Run& run, VarTable& vars, const LogRef& log,
                           const PosRef& fallback, Value& value, std::optional<Token>& out);
// The same, for callers that want only the value.
Result<Value> evaluate_run_value(const Run& run, VarTable* vartable, const LogRef& log,
                                 const PosRef& fallback);
// The truth of a run of names and numbers by its plan, or of a name bound to a number: 1 or 0,
// or -1 where it cannot tell.
int evaluate_truth(const Run& run, const VarTable& vars);
// An assignment of a run of names and numbers, of one access chain, of one built-in call on
// values, or (a compound) of texts joined by +, by its plan, stored; false where it cannot tell.
bool store_value(const Token& name, char op, const Run& run, VarTable& vars);
// evaluate_run_value for a run of one call whose callee was a user function when a built-in's
// short way last looked: its plan's value, the call made in the plan's way.
Result<Value> user_call_value(const Plan& plan, const Run& run, VarTable* vars, const LogRef& log,
                              const PosRef& fallback);
// An assignment `name = run` of a run whose user_call is set: bound as the assignment binds
// it, the call made in user_call_value's way while the name called holds a user function.
Status assign_user_call(const Token& name, const Run& run, VarTable& vars, const LogRef& log);
// Whether a plan's pieces to resolve are calls and names, the first a call, in few slots whose
// numbers' steps are usable: the plans give_calls takes.
bool calls_plan(const Plan& plan);
// evaluate_give_value for a run whose own plan calls_plan takes: the calls of user functions
// made as run_plan makes them; at anything else the general way from there, or run_plan at a
// first callee that is no user function.
Status give_calls(const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback,
                  Value& value, std::optional<Token>& out);
// evaluate_give_value, by give_calls where the run's own plan is one it takes.
Status give_value_by_plan(const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback,
                          Value& value, std::optional<Token>& out);
// The arguments of a call statement, appended to args.
Status evaluate_arguments(const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback,
                          std::vector<Token>& args);

// The arguments of a call statement as values, when evaluating them only reads names and tables.
bool argument_values(const Run& run, VarTable& vars, ArgumentValues& out);

// Fills in the evaluator that statements reach through core/evaluator.h.
void install_evaluator();

// as_string then start: the value token of a whole run.
Result<Token> evaluate_run(std::span<const Token> tokens, VarTable* vartable, const LogRef& log,
                           const PosRef& fallback = nullptr);

}  // namespace tarnel
