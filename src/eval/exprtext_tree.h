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
#include "eval/pieces.h"
#include "front/token.h"

namespace tarnel::exprtext {

using eval::PieceKind;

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
  PieceKind op = PieceKind::End;
  uint32_t slot = 0;
  XValue value;
  std::vector<uint32_t> operands;
  std::vector<PieceKind> ops;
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

// A tree of numbers compiled into steps over machine words and doubles (exprtext_numbers.cpp).
struct NumberProgram {
  enum class Code : uint8_t {
    Int,          // push i
    Dec,          // push d
    Slot,         // push the value of slot arg
    Not,          // the top's truth, negated
    Negate,       // the top, negated
    KeepIfTrue,   // or: a true top is the result (go to arg), else it goes
    KeepIfFalse,  // and: a false top is the result (go to arg), else it goes
    CompareLink,  // a op b: false leaves 0 and goes to arg, true leaves b for the next link
    Compare,      // a op b: leaves 1 or 0
    Add,
    Subtract,
    Multiply,
    Div,
  };
  struct Step {
    Code code;
    PieceKind op;  // CompareLink, Compare
    uint32_t arg;
    int64_t i;
    double d;
  };
  static constexpr int kMaxStack = 32;
  std::vector<Step> steps;
  bool usable = false;  // the tree is one of numbers, shallow enough for the stack
};
NumberProgram compile_numbers(const Tree& tree);
// The program's value; false when a step is not sure (a text, a word overflowing, a division
// by zero, ...), and compute() then gives the value or the failure.
bool run_numbers(const NumberProgram& program, std::span<const Value* const> slots, Value& out);

// The outcome of a parse that gave no tree (Syntax, Nesting, OutOfMemory).
TextOutcome outcome_of(const Parsed& parsed);

}  // namespace tarnel::exprtext
