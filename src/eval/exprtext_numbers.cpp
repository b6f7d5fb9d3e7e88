// The short way through a tree whose operands are all numbers of machine size: the tree
// compiled once into a list of steps over a small stack of words and IEEE decimals. The
// operators keep the rules of exprtext_values.cpp; wherever the exact rule needs more than a
// word or a double can carry (an integer past 2^63, an integer a double cannot hold exactly
// beside a decimal, a division by zero, any text or sequence) the steps decline, and compute()
// gives the value or the failure.
#include <cmath>

#include "eval/exprtext_tree.h"
#include "eval/exprtext_values.h"

namespace tarnel::exprtext {

namespace {

using Step = NumberProgram::Step;
using Code = NumberProgram::Code;

// Integers of at most this magnitude are doubles exactly.
constexpr int64_t kExact = int64_t(1) << 53;
bool exact(int64_t i) { return i >= -kExact && i <= kExact; }

class Compiler {
 public:
  explicit Compiler(const Tree& tree) : tree_(tree) {}

  NumberProgram run() {
    NumberProgram p;
    if (!node(tree_.root)) return p;
    steps_.shrink_to_fit();
    p.steps = std::move(steps_);
    p.usable = max_ <= NumberProgram::kMaxStack;
    return p;
  }

 private:
  void emit(Step s) {
    steps_.push_back(s);
    if (s.code == Code::Int || s.code == Code::Dec || s.code == Code::Slot) depth_ += 1;
    if (s.code >= Code::Add && s.code <= Code::Div) depth_ -= 1;
    if (depth_ > max_) max_ = depth_;
  }
  size_t here() const { return steps_.size(); }

  bool node(uint32_t i) {
    const Node& n = tree_.nodes[i];
    switch (n.kind) {
      case Node::Kind::Const:
        switch (n.value.kind()) {
          case XValue::Kind::Int:
            if (!n.value.as_int().is_small()) return false;
            emit({Code::Int, {}, 0, n.value.as_int().small(), 0});
            return true;
          case XValue::Kind::Float:
            emit({Code::Dec, {}, 0, 0, n.value.as_float()});
            return true;
          case XValue::Kind::Bool:
            emit({Code::Int, {}, 0, n.value.as_bool() ? 1 : 0, 0});
            return true;
          default:
            return false;
        }
      case Node::Kind::Slot:
        emit({Code::Slot, {}, n.slot, 0, 0});
        return true;
      case Node::Kind::Not:
        if (!node(n.operands[0])) return false;
        emit({Code::Not, {}, 0, 0, 0});
        return true;
      case Node::Kind::Sign:
        if (!node(n.operands[0])) return false;
        if (n.op == PieceKind::Minus) emit({Code::Negate, {}, 0, 0, 0});
        return true;
      case Node::Kind::Or:
      case Node::Kind::And: {
        // Each operand but the last: decided ones leave their value and go to the end.
        const Code keep = n.kind == Node::Kind::Or ? Code::KeepIfTrue : Code::KeepIfFalse;
        std::vector<size_t> jumps;
        for (size_t k = 0; k < n.operands.size(); ++k) {
          if (!node(n.operands[k])) return false;
          if (k + 1 < n.operands.size()) {
            jumps.push_back(here());
            emit({keep, {}, 0, 0, 0});
            depth_ -= 1;  // the value stays only on the jump
          }
        }
        for (size_t j : jumps) steps_[j].arg = uint32_t(here());
        return true;
      }
      case Node::Kind::Compare: {
        // a < b < c: a failed link leaves 0 and goes to the end; the last leaves its result.
        if (!node(n.operands[0])) return false;
        std::vector<size_t> jumps;
        for (size_t k = 1; k < n.operands.size(); ++k) {
          if (!node(n.operands[k])) return false;
          const bool last = k + 1 == n.operands.size();
          if (!last) jumps.push_back(here());
          emit({last ? Code::Compare : Code::CompareLink, n.ops[k - 1], 0, 0, 0});
          depth_ -= 1;
        }
        for (size_t j : jumps) steps_[j].arg = uint32_t(here());
        return true;
      }
      case Node::Kind::Arith:
        if (!node(n.operands[0])) return false;
        for (size_t k = 1; k < n.operands.size(); ++k) {
          if (!node(n.operands[k])) return false;
          const PieceKind op = n.ops[k - 1];
          emit({op == PieceKind::Plus    ? Code::Add
                : op == PieceKind::Minus ? Code::Subtract
                : op == PieceKind::Star  ? Code::Multiply
                                         : Code::Div,
                {},
                0,
                0,
                0});
        }
        return true;
      default:
        return false;
    }
  }

  const Tree& tree_;
  std::vector<Step> steps_;
  int depth_ = 0;
  int max_ = 0;
};

struct Word {
  bool dec;
  int64_t i;
  double d;
};

bool truthy(const Word& w) { return w.dec ? w.d != 0 : w.i != 0; }

// The word as a double, when it is one exactly.
bool as_double(const Word& w, double& out) {
  if (w.dec) {
    out = w.d;
    return true;
  }
  if (!exact(w.i)) return false;
  out = double(w.i);
  return true;
}

// -1, 0, 1, or 2 for an order with a NaN; false when the words cannot be compared exactly.
bool order(const Word& a, const Word& b, int& out) {
  if (!a.dec && !b.dec) {
    out = (a.i > b.i) - (a.i < b.i);
    return true;
  }
  double x, y;
  if (!as_double(a, x) || !as_double(b, y)) return false;
  out = std::isnan(x) || std::isnan(y) ? 2 : (x > y) - (x < y);
  return true;
}

bool holds_or_nan(PieceKind op, int c) {
  if (c == 2) return op == PieceKind::Ne;  // nothing is ordered with NaN, or equal to it
  return holds(op, c);
}

bool arith(Code code, Word& a, const Word& b) {
  if (!a.dec && !b.dec) {
    switch (code) {
      case Code::Add:
        return !__builtin_add_overflow(a.i, b.i, &a.i);
      case Code::Subtract:
        return !__builtin_sub_overflow(a.i, b.i, &a.i);
      case Code::Multiply:
        return !__builtin_mul_overflow(a.i, b.i, &a.i);
      default:
        // Both exact doubles: one rounding, as the exact quotient would take.
        if (b.i == 0 || !exact(a.i) || !exact(b.i)) return false;
        a.d = double(a.i) / double(b.i);
        a.dec = true;
        return true;
    }
  }
  double x, y;
  if (!as_double(a, x) || !as_double(b, y)) return false;
  switch (code) {
    case Code::Add:
      a.d = x + y;
      break;
    case Code::Subtract:
      a.d = x - y;
      break;
    case Code::Multiply:
      a.d = x * y;
      break;
    default:
      if (y == 0) return false;
      a.d = x / y;
  }
  a.dec = true;
  return true;
}

}  // namespace

NumberProgram compile_numbers(const Tree& tree) { return Compiler(tree).run(); }

bool run_numbers(const NumberProgram& program, std::span<const Value* const> slots, Value& out) {
  if (!program.usable) return false;
  Word stack[NumberProgram::kMaxStack];
  int top = -1;
  const Step* steps = program.steps.data();
  const size_t n = program.steps.size();
  for (size_t pc = 0; pc < n; ++pc) {
    const Step& s = steps[pc];
    switch (s.code) {
      case Code::Int:
        stack[++top] = Word{false, s.i, 0};
        break;
      case Code::Dec:
        stack[++top] = Word{true, 0, s.d};
        break;
      case Code::Slot: {
        const Value& v = *slots[s.arg];
        if (v.is_int()) {
          if (!v.as_int().is_small()) return false;
          stack[++top] = Word{false, v.as_int().small(), 0};
        } else if (v.is_dec()) {
          stack[++top] = Word{true, 0, v.as_dec()};
        } else {
          return false;
        }
        break;
      }
      case Code::Not:
        stack[top] = Word{false, truthy(stack[top]) ? 0 : 1, 0};
        break;
      case Code::Negate:
        if (stack[top].dec) {
          stack[top].d = -stack[top].d;
        } else {
          if (stack[top].i == INT64_MIN) return false;
          stack[top].i = -stack[top].i;
        }
        break;
      case Code::KeepIfTrue:
      case Code::KeepIfFalse:
        if (truthy(stack[top]) == (s.code == Code::KeepIfTrue))
          pc = s.arg - 1;
        else
          --top;
        break;
      case Code::CompareLink:
      case Code::Compare: {
        int c;
        if (!order(stack[top - 1], stack[top], c)) return false;
        const bool ok = holds_or_nan(s.op, c);
        if (s.code == Code::Compare) {
          stack[--top] = Word{false, ok ? 1 : 0, 0};
        } else if (!ok) {
          stack[--top] = Word{false, 0, 0};
          pc = s.arg - 1;
        } else {
          stack[top - 1] = stack[top];  // the right side is the next link's left
          --top;
        }
        break;
      }
      default:
        if (!arith(s.code, stack[top - 1], stack[top])) return false;
        --top;
    }
  }
  const Word& w = stack[0];
  out = w.dec ? Value(w.d) : Value(w.i);
  return true;
}

}  // namespace tarnel::exprtext
