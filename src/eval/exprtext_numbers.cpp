// The short way through a tree whose operands are all numbers of machine size: the tree
// compiled once into a list of steps over a small stack of words and IEEE decimals. The
// operators keep the rules of exprtext_values.cpp; wherever the exact rule needs more than a
// word or a double can carry (an integer past 2^63, an integer a double cannot hold exactly
// beside a decimal, a division by zero, any text or sequence) the steps decline, and compute()
// gives the value or the failure.
#include <cmath>
#include <cstdint>

#include "core/vartable.h"
#include "eval/exprtext_tree.h"
#include "eval/exprtext_values.h"

namespace tarnel::exprtext {

namespace {

using Step = NumberProgram::Step;
using Code = NumberProgram::Code;
using From = NumberProgram::From;

// Integers of at most this magnitude are doubles exactly.
constexpr int64_t kExact = int64_t(1) << 53;
bool exact(int64_t i) { return i >= -kExact && i <= kExact; }

Word int_word(int64_t i) {
  Word w;
  w.i = i;
  w.dec = false;
  return w;
}

Word dec_word(double d) {
  Word w;
  w.d = d;
  w.dec = true;
  return w;
}

Step step(Code code, LexemeKind op = LexemeKind::End) {
  return {code, op, From::Stack, NumberProgram::Whole::Other, 0, 0, {}};
}

Step push(From from, uint32_t slot, Word w) {
  return {Code::Push, LexemeKind::End, from, NumberProgram::Whole::Other, slot, 0, w};
}

// How the loop of whole numbers takes a step.
NumberProgram::Whole whole_of(const Step& s) {
  using Whole = NumberProgram::Whole;
  if (s.from == From::Const && s.w.dec) return Whole::Other;
  // The three places of an operand, in From's order, after the first of each code's.
  auto placed = [&](Whole stack) {
    return static_cast<Whole>(static_cast<uint8_t>(stack) + static_cast<uint8_t>(s.from));
  };
  switch (s.code) {
    case Code::Push:
      if (s.from == From::Slot) return Whole::PushSlot;
      return s.from == From::Const ? Whole::PushConst : Whole::Other;
    case Code::Negate:
      return Whole::Negate;
    case Code::Add:
      return placed(Whole::AddStack);
    case Code::Subtract:
      return placed(Whole::SubtractStack);
    case Code::Multiply:
      return placed(Whole::MultiplyStack);
    case Code::Compare:
      return placed(Whole::CompareStack);
    default:
      return Whole::Other;
  }
}

class Compiler {
 public:
  explicit Compiler(const Tree& tree) : tree_(tree) {}

  NumberProgram run() {
    NumberProgram p;
    if (!node(tree_.root)) return p;
    steps_.shrink_to_fit();
    p.steps = std::move(steps_);
    p.usable = max_ <= NumberProgram::kMaxStack;
    p.chain = p.steps[0].code == Code::Push;
    for (size_t k = 1; k < p.steps.size(); ++k) {
      const Step& s = p.steps[k];
      p.chain = p.chain && s.from != From::Stack && s.code >= Code::Compare;
    }
    for (Step& s : p.steps) s.whole = whole_of(s);
    return p;
  }

 private:
  void emit(Step s, int effect) {
    steps_.push_back(s);
    depth_ += effect;
    if (depth_ > max_) max_ = depth_;
  }
  // A step that takes the top and an operand: the push just before it becomes its operand,
  // unless a jump lands between the two.
  void binary(Code code, LexemeKind op = LexemeKind::End) {
    Step s = step(code, op);
    if (!steps_.empty() && steps_.back().code == Code::Push && landing_ != here()) {
      s.from = steps_.back().from;
      s.slot = steps_.back().slot;
      s.w = steps_.back().w;
      steps_.pop_back();
      depth_ -= 1;
      emit(s, 0);
      return;
    }
    emit(s, -1);
  }
  size_t here() const { return steps_.size(); }
  // Points the jumps at the step that comes next.
  void land(const std::vector<size_t>& jumps) {
    for (size_t j : jumps) steps_[j].jump = uint32_t(here());
    if (!jumps.empty()) landing_ = here();
  }

  bool node(uint32_t i) {
    const Node& n = tree_.nodes[i];
    switch (n.kind) {
      case Node::Kind::Const:
        switch (n.value.kind()) {
          case XValue::Kind::Int:
            if (!n.value.as_int().is_small()) return false;
            emit(push(From::Const, 0, int_word(n.value.as_int().small())), 1);
            return true;
          case XValue::Kind::Float:
            emit(push(From::Const, 0, dec_word(n.value.as_float())), 1);
            return true;
          case XValue::Kind::Bool:
            emit(push(From::Const, 0, int_word(n.value.as_bool() ? 1 : 0)), 1);
            return true;
          default:
            return false;
        }
      case Node::Kind::Slot:
        emit(push(From::Slot, n.slot, {}), 1);
        return true;
      case Node::Kind::Not:
        if (!node(n.operands[0])) return false;
        emit(step(Code::Not), 0);
        return true;
      case Node::Kind::Sign:
        if (!node(n.operands[0])) return false;
        if (n.op == LexemeKind::Minus) emit(step(Code::Negate), 0);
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
            emit(step(keep), -1);  // the value stays only on the jump
          }
        }
        land(jumps);
        return true;
      }
      case Node::Kind::Compare: {
        // a < b < c: a failed link leaves 0 and goes to the end; the last leaves its result.
        if (!node(n.operands[0])) return false;
        std::vector<size_t> jumps;
        for (size_t k = 1; k < n.operands.size(); ++k) {
          if (!node(n.operands[k])) return false;
          const bool last = k + 1 == n.operands.size();
          binary(last ? Code::Compare : Code::CompareLink, n.ops[k - 1]);
          if (!last) jumps.push_back(here() - 1);
        }
        land(jumps);
        return true;
      }
      case Node::Kind::Arith:
        if (!node(n.operands[0])) return false;
        for (size_t k = 1; k < n.operands.size(); ++k) {
          if (!node(n.operands[k])) return false;
          const LexemeKind op = n.ops[k - 1];
          binary(op == LexemeKind::Plus    ? Code::Add
                 : op == LexemeKind::Minus ? Code::Subtract
                 : op == LexemeKind::Star  ? Code::Multiply
                                           : Code::Div);
        }
        return true;
      default:
        return false;
    }
  }

  const Tree& tree_;
  std::vector<Step> steps_;
  size_t landing_ = SIZE_MAX;  // the latest step a jump lands at
  int depth_ = 0;
  int max_ = 0;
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

bool holds_or_nan(LexemeKind op, int c) {
  if (c == 2) return op == LexemeKind::Ne;  // nothing is ordered with NaN, or equal to it
  return holds(op, c);
}

}  // namespace

bool apply_mixed(const Step& s, Word& a, const Word& b) {
  if (s.code == Code::Compare) {
    int c;
    if (!order(a, b, c)) return false;
    a = int_word(holds_or_nan(s.op, c) ? 1 : 0);
    return true;
  }
  if (!a.dec && !b.dec) {
    // Of two integers only a division comes here. Both exact doubles: one rounding, as the
    // exact quotient would take.
    if (b.i == 0 || !exact(a.i) || !exact(b.i)) return false;
    a = dec_word(double(a.i) / double(b.i));
    return true;
  }
  double x, y;
  if (!as_double(a, x) || !as_double(b, y)) return false;
  switch (s.code) {
    case Code::Add:
      a = dec_word(x + y);
      return true;
    case Code::Subtract:
      a = dec_word(x - y);
      return true;
    case Code::Multiply:
      a = dec_word(x * y);
      return true;
    default:
      if (y == 0) return false;
      a = dec_word(x / y);
      return true;
  }
}

NumberProgram compile_numbers(const Tree& tree) { return Compiler(tree).run(); }

namespace {

// Whole numbers alone, the commonest run (a * 3 + b * 2 - c): a stack of bare integers, as the
// general loop below would compute them. False, having set nothing, at a decimal, an overflow
// or a step of another kind; the general loop then runs the program from its start, which
// reads nothing but the words.
// leaf(slot, i) reads a slot's whole number into i: false where it holds none.
template <class Leaf>
[[gnu::always_inline]] inline bool run_whole(const Step* first, const Step* last, Leaf&& leaf,
                                             int64_t& out) {
  using Whole = NumberProgram::Whole;
  // From 1, as the general loop's stack is laid out; t is the top.
  int64_t stack[NumberProgram::kMaxStack + 1];
  int64_t* t = stack;
  // One dispatch a step, on its code and its operand's place together.
  for (const Step* s = first; s != last; ++s) {
    int64_t b;
    switch (s->whole) {
      case Whole::Other:
        return false;
      case Whole::PushSlot:
        if (!leaf(s->slot, b)) return false;
        *++t = b;
        continue;
      case Whole::PushConst:
        *++t = s->w.i;
        continue;
      case Whole::Negate:
        if (*t == INT64_MIN) return false;
        *t = -*t;
        continue;
      case Whole::AddStack:
        b = *t--;
        if (__builtin_add_overflow(*t, b, t)) return false;
        continue;
      case Whole::AddSlot:
        if (!leaf(s->slot, b) || __builtin_add_overflow(*t, b, t)) return false;
        continue;
      case Whole::AddConst:
        if (__builtin_add_overflow(*t, s->w.i, t)) return false;
        continue;
      case Whole::SubtractStack:
        b = *t--;
        if (__builtin_sub_overflow(*t, b, t)) return false;
        continue;
      case Whole::SubtractSlot:
        if (!leaf(s->slot, b) || __builtin_sub_overflow(*t, b, t)) return false;
        continue;
      case Whole::SubtractConst:
        if (__builtin_sub_overflow(*t, s->w.i, t)) return false;
        continue;
      case Whole::MultiplyStack:
        b = *t--;
        if (__builtin_mul_overflow(*t, b, t)) return false;
        continue;
      case Whole::MultiplySlot:
        if (!leaf(s->slot, b) || __builtin_mul_overflow(*t, b, t)) return false;
        continue;
      case Whole::MultiplyConst:
        if (__builtin_mul_overflow(*t, s->w.i, t)) return false;
        continue;
      case Whole::CompareStack:
        b = *t--;
        *t = compares(s->op, *t, b);
        continue;
      case Whole::CompareSlot:
        if (!leaf(s->slot, b)) return false;
        *t = compares(s->op, *t, b);
        continue;
      case Whole::CompareConst:
        *t = compares(s->op, *t, s->w.i);
        continue;
    }
    return false;
  }
  if (t != stack + 1) return false;
  out = stack[1];
  return true;
}

}  // namespace

bool run_steps(const NumberProgram& program, const Word* slots, Word& out) {
  if (!program.usable) return false;
  auto word = [&](uint32_t slot, int64_t& i) {
    if (slots[slot].dec) return false;
    i = slots[slot].i;
    return true;
  };
  if (int64_t whole;
      run_whole(program.steps.data(), program.steps.data() + program.steps.size(), word, whole)) {
    out = int_word(whole);
    return true;
  }
  if (program.chain) {
    const Step* s = program.steps.data();
    const Step* const end = s + program.steps.size();
    out = s->from == From::Slot ? slots[s->slot] : s->w;
    for (++s; s != end; ++s)
      if (!apply(*s, out, s->from == From::Slot ? slots[s->slot] : s->w)) return false;
    return true;
  }
  Word stack[NumberProgram::kMaxStack];
  int top = -1;
  const Step* const first = program.steps.data();
  const Step* const last = first + program.steps.size();
  // The operand of step s; one off the stack is popped.
  auto operand = [&](const Step& s) -> const Word& {
    switch (s.from) {
      case From::Slot:
        return slots[s.slot];
      case From::Const:
        return s.w;
      default:
        return stack[top--];
    }
  };
  for (const Step* s = first; s != last; ++s) {
    switch (s->code) {
      case Code::Push:
        stack[++top] = s->from == From::Slot ? slots[s->slot] : s->w;
        break;
      case Code::Not:
        stack[top] = int_word(truthy(stack[top]) ? 0 : 1);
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
        if (truthy(stack[top]) == (s->code == Code::KeepIfTrue))
          s = first + s->jump - 1;
        else
          --top;
        break;
      case Code::CompareLink: {
        const Word& b = operand(*s);
        Word& a = stack[top];
        int c;
        if (!order(a, b, c)) return false;
        if (holds_or_nan(s->op, c)) {
          a = b;  // the right side is the next link's left
        } else {
          a = int_word(0);
          s = first + s->jump - 1;
        }
        break;
      }
      default: {
        const Word& b = operand(*s);
        if (!apply(*s, stack[top], b)) return false;
      }
    }
  }
  out = stack[0];
  return true;
}

bool run_names(const NumberProgram& program, const Symbol* const* names, const VarTable* vars,
               bool negatives, Word& out) {
  if (!program.usable || !vars) return false;
  // Each read where it is bound, as name_word reads it, when it holds a whole number.
  auto name = [&](uint32_t slot, int64_t& i) {
    const Value* v = vars->get(names[slot]);
    if (!v) {
      i = 0;
      return true;
    }
    return v->small_int(i) && (i >= 0 || negatives);
  };
  int64_t whole;
  if (!run_whole(program.steps.data(), program.steps.data() + program.steps.size(), name, whole))
    return false;
  out = int_word(whole);
  return true;
}

}  // namespace tarnel::exprtext
