// The operator structure of one expression text, as its grammar reads it: built once, computed
// any number of times. A plan keeps the tree of its run, with slots where the values of its
// names and calls go.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/value.h"
#include "eval/exprtext.h"
#include "eval/lexemes.h"
#include "front/token.h"

namespace tarnel {
struct Symbol;
class VarTable;
}  // namespace tarnel

namespace tarnel::exprtext {

using eval::LexemeKind;

// Nodes name their operands by index into the tree's list; an operand comes before the node.
struct Node {
  enum class Kind : uint8_t {
    Const,      // value
    Slot,       // the value given for slot `slot` at computing time
    Undefined,  // a word that names nothing (value holds it): its failure
    Not,        // operands[0]
    Sign,       // op (Plus or Minus) before operands[0]
    Or,         // operands, each computed while no earlier one is true
    And,        // operands, each computed while every earlier one is true
    Compare,    // operands with ops[i] (written op_texts[i]) between i and i + 1
    Arith,      // operands with ops[i] (Plus, Minus, Star, Slash) before operand i + 1
    Tuple,      // the items of a sequence
    CallGroup,  // operands[0] called with operands[1] (if any) computed: always a failure
  };
  Kind kind = Kind::Const;
  LexemeKind op = LexemeKind::End;
  uint32_t slot = 0;
  XValue value;
  std::vector<uint32_t> operands;
  std::vector<LexemeKind> ops;
  std::vector<std::string> op_texts;
};

struct Tree {
  std::vector<Node> nodes;
  uint32_t root = 0;
};

// How reading a text into a tree ended: a tree, or the outcome the text has whatever it holds.
struct Parsed {
  enum class Kind : uint8_t { Tree, Syntax, Nesting, OutOfMemory, Unsupported };
  Kind kind = Kind::Unsupported;
  Tree tree;
  int depth = 0;  // the deepest nesting the reading reached
};

// The tree of an expression text.
Parsed parse_text(std::string_view text);

// One item of a plan's run as the grammar reads it: a token as it stands (token set), or a
// slot for a piece whose value only the run gives.
struct ShapeItem {
  const Token* token;
  uint32_t slot;
};
// A slot reads as one number or text (what a name, call or access gives when it is not a
// negative number); where the structure would depend on which (a slot beside a text or another
// slot) the outcome is Unsupported.
Parsed parse_shape(std::span<const ShapeItem> items);

// The outcome of computing the tree with the slots' values.
TextOutcome compute(const Tree& tree, std::span<const Value* const> slots);

// A number of machine size, as the short way computes with it: a word or an IEEE double.
struct Word {
  union {
    int64_t i;
    double d;
  };
  bool dec;
};
// The word of a number that fits one; false for a larger integer or anything else.
inline bool word_of(const Value& v, Word& w) {
  if (v.small_int(w.i)) {
    w.dec = false;
    return true;
  }
  // A larger integer is neither.
  if (!v.is_dec()) return false;
  w.d = v.as_dec();
  w.dec = true;
  return true;
}
inline Value value_of(const Word& w) { return w.dec ? Value(w.d) : Value(w.i); }

// A tree of numbers compiled into steps over machine words and doubles (exprtext_numbers.cpp).
struct NumberProgram {
  enum class Code : uint8_t {
    Push,         // push the operand
    Not,          // the top's truth, negated
    Negate,       // the top, negated
    KeepIfTrue,   // or: a true top is the result (go to jump), else it goes
    KeepIfFalse,  // and: a false top is the result (go to jump), else it goes
    CompareLink,  // top op operand: false leaves 0 and goes to jump, true leaves the operand
    Compare,      // top op operand: leaves 1 or 0
    Add,          // top op operand, in place of the top
    Subtract,
    Multiply,
    Div,
  };
  // Where a step's operand is: popped off the stack (the right side of a binary step), a
  // slot's word, or the step's own word. A leaf right before the step that takes it is read
  // in place instead of being pushed and popped.
  enum class From : uint8_t { Stack, Slot, Const };
  // A step as the loop of whole numbers takes it, its code and its operand's place in one (a
  // constant operand known to be whole); Other for a step that loop declines.
  enum class Whole : uint8_t {
    Other,
    PushSlot,
    PushConst,
    Negate,
    AddStack,
    AddSlot,
    AddConst,
    SubtractStack,
    SubtractSlot,
    SubtractConst,
    MultiplyStack,
    MultiplySlot,
    MultiplyConst,
    CompareStack,
    CompareSlot,
    CompareConst,
  };
  struct Step {
    Code code;
    LexemeKind op;  // CompareLink, Compare
    From from;
    Whole whole;    // found once the program is made
    uint32_t slot;  // From::Slot
    uint32_t jump;  // KeepIfTrue, KeepIfFalse, CompareLink
    Word w;         // From::Const
  };
  static constexpr int kMaxStack = 32;
  std::vector<Step> steps;
  bool usable = false;  // the tree is one of numbers, shallow enough for the stack
  // The program is a push, then arithmetic or comparison steps that each read their operand
  // in place (n < 2, a + b, i * i >= n, a call's value alone): it runs without a stack.
  bool chain = false;
};
NumberProgram compile_numbers(const Tree& tree);

// Whether the comparison op holds between x and y. For doubles the machine's comparisons are
// the language's: nothing is ordered with NaN, or equal to it.
template <class T>
bool compares(LexemeKind op, T x, T y) {
  switch (op) {
    case LexemeKind::Eq:
      return x == y;
    case LexemeKind::Ne:
      return x != y;
    case LexemeKind::Lt:
      return x < y;
    case LexemeKind::Gt:
      return x > y;
    case LexemeKind::Le:
      return x <= y;
    default:
      return x >= y;
  }
}

// A comparison or arithmetic step applied to a, the top, and b, its operand, leaving the
// result in a; false when the step is not sure. An integer beside a decimal, and divisions,
// take apply_mixed.
bool apply_mixed(const NumberProgram::Step& s, Word& a, const Word& b);
// A step on two whole numbers of machine size: 1 when applied, 0 when the result overflows,
// -1 for a step that apply_mixed takes (a division).
[[gnu::always_inline]] inline int apply_whole(const NumberProgram::Step& s, int64_t& a, int64_t b) {
  using Code = NumberProgram::Code;
  switch (s.code) {
    case Code::Add:
      return !__builtin_add_overflow(a, b, &a);
    case Code::Subtract:
      return !__builtin_sub_overflow(a, b, &a);
    case Code::Multiply:
      return !__builtin_mul_overflow(a, b, &a);
    case Code::Compare:
      a = compares(s.op, a, b);
      return 1;
    default:
      return -1;
  }
}
// apply where both words are of one kind, calling nothing: 1 when applied, 0 when the step is
// not sure (a word overflowing), -1 for a step that apply_mixed takes.
[[gnu::always_inline]] inline int apply_alike(const NumberProgram::Step& s, Word& a,
                                              const Word& b) {
  using Code = NumberProgram::Code;
  if (a.dec != b.dec) return -1;
  if (!a.dec) return apply_whole(s, a.i, b.i);
  switch (s.code) {
    case Code::Add:
      a.d += b.d;
      return 1;
    case Code::Subtract:
      a.d -= b.d;
      return 1;
    case Code::Multiply:
      a.d *= b.d;
      return 1;
    case Code::Compare:
      a.i = compares(s.op, a.d, b.d);
      a.dec = false;
      return 1;
    default:
      return -1;
  }
}
inline bool apply(const NumberProgram::Step& s, Word& a, const Word& b) {
  const int applied = apply_alike(s, a, b);
  return applied >= 0 ? applied != 0 : apply_mixed(s, a, b);
}

// The program's value over the slots' words; false when a step is not sure (a word
// overflowing, a division by zero, ...), and compute() then gives the value or the failure.
bool run_steps(const NumberProgram& program, const Word* slots, Word& out);
// run_steps over the whole numbers that the slots' names (names[slot]) are bound to in vars,
// read where they are bound (a name not bound reads as 0); false, having only read names,
// where one holds anything else, a negative number reads as two pieces (negatives unset), or
// a step is not sure.
bool run_names(const NumberProgram& program, const Symbol* const* names, const VarTable* vars,
               bool negatives, Word& out);
inline bool run_numbers(const NumberProgram& program, const Word* slots, Word& out) {
  using From = NumberProgram::From;
  if (!program.chain || program.steps.size() > 2) return run_steps(program, slots, out);
  const NumberProgram::Step& x = program.steps[0];
  out = x.from == From::Slot ? slots[x.slot] : x.w;
  if (program.steps.size() == 1) return true;
  const NumberProgram::Step& y = program.steps[1];
  return apply(y, out, y.from == From::Slot ? slots[y.slot] : y.w);
}

// The outcome of a parse that gave no tree (Syntax, Nesting, OutOfMemory).
TextOutcome outcome_of(const Parsed& parsed);

}  // namespace tarnel::exprtext
