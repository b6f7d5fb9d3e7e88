// Plans: what a node's token run is compiled into at its second evaluation, so that later
// evaluations need not rediscover its calls, accesses and argument lists.
//
// A plan lists the run's pieces in rendering order. Running it resolves them strictly left to
// right, as rendering would, so every call and access happens when rendering would make it.
// Wherever it is not sure that the result is the one the general way would give (a name
// bound to a table, a call whose callee is not a plain function, anything the builder did
// not recognise), it hands the run over to the general way at exactly the token reached,
// with the pieces resolved so far: nothing runs twice, and every message, position and side
// effect stays the general way's.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/vartable.h"
#include "eval/exprtext_tree.h"
#include "front/ast.h"
#include "front/token.h"

namespace tarnel {

class ValueArray;

namespace eval {

struct SubRun;

// |name args| or |t.a.b args|: the callee and its arguments, already split.
struct CallSite {
  uint32_t name = 0;               // the callee's name token
  const Symbol* callee = nullptr;  // its name
  std::vector<uint32_t> members;   // the member names of a chain t.a.b, in order
  bool chain_closed = false;       // the chain is not followed by another "."
  uint32_t close = 0;              // the closing bar
  std::vector<SubRun> args;        // the argument runs, line ends left out
  // The callee was a user function when the short way for built-ins last looked: that way is
  // not tried again here, so that a function's calls do not pay for its lookup every time.
  mutable bool user_callee = false;
  // Every argument is one token of the run itself (none kept a copy): 1, or 2 where no text
  // literal among them holds an escape; else 0; -1 until the short way for built-ins first asks.
  mutable int8_t lone_args = -1;
  // The call as the short way for built-ins reads it where the chain is a name or one member
  // of it and each argument a name or a literal that is its own value: each name's symbol (null
  // for a literal) or the literal's value, and the position of its token. Tokens never change,
  // so later calls read these instead; run is the first token they were read from, null while
  // not so found.
  struct Lone {
    static constexpr size_t kArgs = 4;
    const Token* run = nullptr;
    const Symbol* member = nullptr;
    const Symbol* names[kArgs] = {};
    const Value* literals[kArgs] = {};
    const PosRef* positions[kArgs] = {};
    uint8_t n = 0;  // the arguments
    // The last registration found to take the arguments on values: another built-in of it
    // takes them too.
    const void* takes = nullptr;
  };
  mutable Lone lone;
};

// One step of an access chain after a name: .member or [index].
struct AccessStep {
  uint32_t opener = 0;            // the "." or "["
  uint32_t member = 0;            // .member: the name token
  std::unique_ptr<SubRun> index;  // [index]: its run; null for .member
};

// name.a[i]...: a chain of accesses that applies when the name holds a table.
struct AccessSite {
  uint32_t name = 0;
  std::vector<AccessStep> steps;
  uint32_t end = 0;  // the first token after the chain
  // Where the chain is one [index] of one token and the whole run, t[i] or t[0]: that token,
  // found when first asked (kUnasked until then, kNoLoneIndex for any other chain).
  static constexpr uint32_t kUnasked = 0, kNoLoneIndex = UINT32_MAX;
  mutable uint32_t lone_index = kUnasked;
  // With a lone index: the name the chain starts at, and the index's name (null for another
  // token), read once.
  mutable const Symbol* lone_table = nullptr;
  mutable const Symbol* lone_key = nullptr;
};

struct PlanPiece {
  enum class Kind : uint8_t {
    Token,    // a number, a text (escapes decoded) or an operator, as it stands
    Name,     // a name's value
    Call,     // a call between bars
    Access,   // an access chain after a name
    General,  // from here on only the general way knows
  };
  Kind kind = Kind::General;
  uint32_t at = 0;              // the token the piece begins at
  uint32_t slot = 0;            // Name, Call, Access: where its value goes
  bool after_token = false;     // a Token piece stands before it
  const Symbol* sym = nullptr;  // Kind::Name: the name
  Token token;                  // Kind::Token
  std::unique_ptr<CallSite> call;
  std::unique_ptr<AccessSite> access;
};

// An assignment's store of a plan's run before its first: finds the way the statement takes,
// keeps it on the plan and takes it.
bool store_unasked(const Token& name, char op, const Run& run, VarTable& vars);

}  // namespace eval

// The most names a plan of names only reads where they are bound.
inline constexpr uint32_t kNamesInline = 8;

struct Plan {
  // What the run is evaluated as: a value, a call statement's arguments, or the right side of
  // a compound assignment (its plan runs over the rewritten run).
  enum class Use : uint8_t { Value, Arguments, Compound };
  Use use = Use::Value;
  // The tokens the plan runs over when they are not its run's own: the rewritten run of a
  // compound assignment, an argument run that had line ends in it.
  TokenList own;
  // A value plan: the pieces in rendering order, and the operator structure they make when
  // every slot holds one number or text: a tree over the slots, the outcome the run has
  // whatever they hold (a syntax failure, the nesting limit), or Unsupported when only the
  // values can tell.
  std::vector<eval::PlanPiece> pieces;
  std::vector<uint32_t> steps;  // the pieces that are not Token pieces, in order
  uint32_t slots = 0;
  exprtext::Parsed shape;
  exprtext::NumberProgram numbers;  // the shape's tree in machine words
  // A negative number is written as a minus and its magnitude: one more level of nesting, and
  // a subtraction where a slot stands right after an operand. Where neither can happen, a slot
  // holding one reads as the number itself.
  bool negatives = false;
  // Every piece to resolve is a name (no call, access or literal): nothing can rebind a name
  // between its resolution and the computing, so the plan may read the names where they are
  // bound instead of copying their values.
  bool names_only = false;
  const Symbol* names[kNamesInline] = {};  // names_only: the name of each slot
  // Whether the numbers' steps add and subtract small enough leaves only, as sums of counts
  // need: found when first asked (-1 until then).
  mutable int8_t adds_only = -1;
  // A sum of counts as its short way first found it, names and calls alone into the slots,
  // read again without the pieces and the numbers' steps: the names with their slots, the
  // calls in order with theirs, and each leaf the steps add or subtract, a slot or a whole
  // number. run is the first token of the run it was found for.
  struct CountSum {
    static constexpr size_t kCalls = 4, kLeaves = 16;
    struct Leaf {
      bool minus = false;
      int8_t slot = -1;  // -1: the number
      int64_t number = 0;
    };
    const Token* run = nullptr;
    uint8_t names = 0, calls = 0, leaves = 0;
    const Symbol* name_syms[kNamesInline] = {};
    uint8_t name_slots[kNamesInline] = {};
    const eval::CallSite* call_sites[kCalls] = {};
    uint8_t call_slots[kCalls] = {};
    Leaf leaf[kLeaves];
  };
  mutable std::unique_ptr<CountSum> count_sum;
  // Whether every piece to resolve is a call or a name, the first a call, into few slots whose
  // numbers' steps are usable (the plans of calls of user functions): found when first asked,
  // above 0 where it is (2 where the steps are one on two slots).
  mutable int8_t calls_and_names = -1;
  // A compound's run of one or two texts, name += a or name += a + b, each a literal without
  // escapes or a name: their count, else 0; found when the short append first asks (-1 until
  // then).
  mutable int8_t short_join = -1;
  // With a short_join, its pieces: a literal's characters or a name, the other null.
  mutable const std::string* join_texts[2] = {};
  mutable const Symbol* join_names[2] = {};
  // The way an assignment of the plan's run stores its value, found at the first store: the
  // statement's name, operator and run never change.
  mutable bool (*store)(const Token& name, char op, const Run& run,
                        VarTable& vars) = eval::store_unasked;
  // A plan of names that is one name and a whole number, n - 1 or n < 2, the commonest: its
  // step on the name's word, done at once where the name holds one (None for any other plan).
  enum class NameInt : uint8_t { None, Add, Subtract, Multiply, Eq, Ne, Lt, Gt, Le, Ge };
  NameInt name_int = NameInt::None;
  int64_t name_int_k = 0;  // the number
  // An argument list plan: the runs between its top-level commas, or none when the split
  // fails (the general way then reports why).
  bool split = false;
  std::vector<eval::SubRun> args;
  // The first arguments that are one token read where it stands, each a name or a value the
  // token holds as it is; a call statement reads them without looking at the token's kind.
  enum class ArgToken : uint8_t { Other, Name, Held };
  static constexpr size_t kTokenArgs = 4;
  ArgToken arg_tokens[kTokenArgs] = {};
  const Symbol* arg_names[kTokenArgs] = {};  // ArgToken::Name: the name
  // A nested run of one token, as a user function's arguments read it: a name, a number, or
  // another token.
  enum class One : uint8_t { None, Name, Number, Other };
  One one = One::None;
  const Symbol* one_name = nullptr;  // One::Name
  Value one_number;                  // One::Number
};

namespace eval {

// A run nested in a plan's run: an argument or an index, with its own plan.
struct SubRun {
  uint32_t begin = 0;
  uint32_t end = 0;
  std::unique_ptr<Plan> plan;
  // Its tokens: plan->own when the plan keeps a copy, else the part of the parent run.
  std::span<const Token> tokens(std::span<const Token> parent) const {
    if (!plan->own.empty()) return plan->own;
    return parent.subspan(begin, end - begin);
  }
};

// The plan of a run whose value is wanted; depth is how deeply the run is nested in its
// expression (the builder stops where the general way would report the nesting).
std::unique_ptr<Plan> build_value_plan(std::span<const Token> run, int depth);
// The plan of a run for one use, made at its second evaluation and kept on the run; none at
// the first, which takes the general way: most runs of a script run once, and a plan costs
// more to make than one rendering. A run evaluated for another use than its plan's (which no
// statement does) gets one of its own.
template <class Build>
const Plan* plan_of(const Run& run, Plan::Use use, PlanRef& spare, Build&& build) {
  if (!run.plan) {
    if (!run.evaluated) {
      run.evaluated = true;
      return nullptr;
    }
    run.plan = build();
  }
  if (run.plan->use == use) return run.plan.get();
  spare = build();
  return spare.get();
}

// Whether a number's word reads as one piece (a negative number is written as a minus and its
// magnitude), or the plan reads a negative number as the number itself.
inline bool one_piece(const exprtext::Word& w, bool negatives) {
  if (negatives) return true;
  return w.dec ? std::isnan(w.d) || !std::signbit(w.d) : w.i >= 0;
}

// The word of a name for a plan of names; false where it is bound to what no such word is.
inline bool name_word(const Plan& plan, const VarTable* vars, uint32_t slot, exprtext::Word& w) {
  const Value* v = vars ? vars->get(plan.names[slot]) : nullptr;
  if (!v) {
    w.i = 0;
    w.dec = false;
    return true;
  }
  return exprtext::word_of(*v, w) && one_piece(w, plan.negatives);
}

// The step of a plan of one name and a whole number (name_int) on the name's word a, into
// out: false where it overflows.
[[gnu::always_inline]] inline bool name_int_step(const Plan& plan, int64_t a, int64_t& out) {
  const int64_t k = plan.name_int_k;
  switch (plan.name_int) {
    case Plan::NameInt::Add:
      return !__builtin_add_overflow(a, k, &out);
    case Plan::NameInt::Subtract:
      return !__builtin_sub_overflow(a, k, &out);
    case Plan::NameInt::Multiply:
      return !__builtin_mul_overflow(a, k, &out);
    case Plan::NameInt::Eq:
      out = a == k;
      return true;
    case Plan::NameInt::Ne:
      out = a != k;
      return true;
    case Plan::NameInt::Lt:
      out = a < k;
      return true;
    case Plan::NameInt::Gt:
      out = a > k;
      return true;
    case Plan::NameInt::Le:
      out = a <= k;
      return true;
    default:
      out = a >= k;
      return true;
  }
}
// names_value for any program but one step over two leaves.
bool names_steps(const Plan& plan, const VarTable* vars, exprtext::Word& out);
// How names_value takes a plan of one name and a whole number: by its step at once, the
// binding read in line too (a recursion's condition and arguments), or where such plans are
// rare as any other.
enum class NameInt : uint8_t { Step, StepInLine, General };
// The value of a plan of names and numbers only, read where the names are bound; false where
// a name is bound to what no number is, or the numbers take the longer way.
template <NameInt kWay = NameInt::Step>
[[gnu::always_inline]] inline bool names_value(const Plan& plan, const VarTable* vars,
                                               exprtext::Word& out) {
  using From = exprtext::NumberProgram::From;
  if (kWay != NameInt::General && plan.name_int != Plan::NameInt::None) {
    // As name_word and apply would take it, where the name holds a word or nothing.
    const Value* v = !vars                         ? nullptr
                     : kWay == NameInt::StepInLine ? vars->get_in_line(plan.names[0])
                                                   : vars->get(plan.names[0]);
    int64_t a = 0;
    if (!v || v->small_int(a)) {
      if (a < 0 && !plan.negatives) return false;
      out.dec = false;
      return name_int_step(plan, a, out.i);
    }
  }
  if (!plan.numbers.chain || plan.numbers.steps.size() != 2) return names_steps(plan, vars, out);
  // One step over two leaves, the commonest, each read where it is.
  const exprtext::NumberProgram::Step& x = plan.numbers.steps[0];
  const exprtext::NumberProgram::Step& y = plan.numbers.steps[1];
  if (x.from == From::Slot) {
    if (!name_word(plan, vars, x.slot, out)) return false;
  } else {
    out = x.w;
  }
  exprtext::Word b;
  if (y.from == From::Slot) {
    if (!name_word(plan, vars, y.slot, b)) return false;
  } else {
    b = y.w;
  }
  return exprtext::apply(y, out, b);
}
// The value of a plan that is one access chain after a name, t[i] or t.a[k], when every step
// meets a table, every index is one token or names and numbers, and the chain ends at a number
// or text or at nothing; false, having done nothing but read names, for any other.
bool access_value(const Plan& plan, std::span<const Token> run, VarTable* vars, Value& out);
// The pieces before piece k of a plan over run as the general way holds them, appended to out:
// its token pieces, and the value of each slot resolved, at its piece's position.
void resolved_pieces(const Plan& plan, std::span<const Token> run, ValueArray& slots, size_t k,
                     std::vector<Token>& out);
// name = run for such a plan, the value bound as access_value gives it. The commonest read of
// a table, name = t[k] (t bound to a dense list, k a name or a literal of a small whole number
// that is an entry's position, and that entry a number or a text that reads as itself), is
// copied straight into the binding. False, having only read names, where access_value declines.
bool store_access(const Token& name, const Plan& plan, const Run& run, VarTable& vars);
// name = x, x one token whose value stands where it is (a number, a text literal without
// escapes, a name bound to a number, a text or a table, or not bound): that value bound, as the
// assignment binds it. False, having done nothing, for any other token.
bool store_token(const Token& name, const Run& run, VarTable& vars);
// The value of a plan that adds and subtracts numbers, names of numbers and calls of built-ins
// that give counts (|len t| - 1, n + |string.count s, ","|): every piece is looked at before
// any call is made, so that once one is, each gives a count and the sum cannot overflow. The
// calls are then made in order and the numbers' steps run on their words, as run_plan would
// run them. False, having only read names and tables, for any other plan.
bool counts_value(const Plan& plan, std::span<const Token> run, const VarTable& vars,
                  exprtext::Word& out);
// A loop's count that counts_value computes, its run's plan made already: the number, as
// the general way gives it. False, having only read names and tables, for any other run.
bool loop_count(const Run& run, const VarTable& vars, Value& out);
// name = run or name op= run (its plan's run rewritten) that counts_value computes, bound.
bool store_counts(const Token& name, const Plan& plan, const Run& run, VarTable& vars);
// x = |f a, b|, the run the call alone, where the built-in runs on the values: its value
// bound as run_plan gives it. False, having set no more than the display names the general
// way sets again, where the operation refuses the values.
bool store_call(const Token& name, const Plan& plan, const Run& run, VarTable& vars);
// The plan of an argument list (call statements).
std::unique_ptr<Plan> build_arguments_plan(std::span<const Token> run);

}  // namespace eval

}  // namespace tarnel
