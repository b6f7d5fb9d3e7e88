// The short way through a tree whose operands are all numbers: machine words while they fit,
// GMP beyond, IEEE decimals; the same rules as the operators of exprtext_values.cpp, without
// their values' texts and sequences. It declines at the first thing it is not sure of (a text,
// a sequence, a failure of any kind), and compute() then gives the value or the failure.
#include <cmath>
#include <optional>

#include "base/limits.h"
#include "eval/exprtext_tree.h"

namespace tarnel::exprtext {

namespace {

struct Number {
  bool dec = false;
  double d = 0;
  Integer i;
};

bool truthy(const Number& n) { return n.dec ? n.d != 0 : !n.i.is_zero(); }

Number of_int(int64_t v) {
  Number n;
  n.i = Integer(v);
  return n;
}

bool to_double(const Number& n, double& out) {
  if (n.dec) {
    out = n.d;
    return true;
  }
  auto d = n.i.to_double();
  if (!d) return false;
  out = *d;
  return true;
}

size_t bit_length(const Integer& i) {
  if (!i.is_small()) return mpz_sizeinbase(i.big().get_mpz_t(), 2);
  const int64_t v = i.small();
  const uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  return mag == 0 ? 0 : size_t(64 - __builtin_clzll(mag));
}

// -1, 0, 1; nullopt when a NaN takes part.
std::optional<int> order(const Number& a, const Number& b) {
  if (a.dec && b.dec) {
    if (std::isnan(a.d) || std::isnan(b.d)) return std::nullopt;
    return (a.d > b.d) - (a.d < b.d);
  }
  if (a.dec) {
    auto r = b.i.compare_double(a.d);
    if (!r) return std::nullopt;
    return -*r;
  }
  if (b.dec) return a.i.compare_double(b.d);
  return compare(a.i, b.i);
}

bool holds(PieceKind op, const Number& a, const Number& b) {
  const std::optional<int> c = order(a, b);
  switch (op) {
    case PieceKind::Eq:
      return c && *c == 0;
    case PieceKind::Ne:
      return !c || *c != 0;
    case PieceKind::Lt:
      return c && *c < 0;
    case PieceKind::Gt:
      return c && *c > 0;
    case PieceKind::Le:
      return c && *c <= 0;
    default:
      return c && *c >= 0;
  }
}

class NumberComputer {
 public:
  NumberComputer(const Tree& tree, std::span<const Value* const> slots)
      : tree_(tree), slots_(slots) {}

  bool node(uint32_t idx, Number& out) {
    const Node& n = tree_.nodes[idx];
    switch (n.kind) {
      case Node::Kind::Const:
        switch (n.value.kind()) {
          case XValue::Kind::Int:
            out.dec = false;
            out.i = n.value.as_int();
            return true;
          case XValue::Kind::Float:
            out.dec = true;
            out.d = n.value.as_float();
            return true;
          case XValue::Kind::Bool:
            out = of_int(n.value.as_bool() ? 1 : 0);
            return true;
          default:
            return false;
        }
      case Node::Kind::Slot: {
        const Value& v = *slots_[n.slot];
        if (v.is_int()) {
          out.dec = false;
          out.i = v.as_int();
          return true;
        }
        if (!v.is_dec()) return false;
        out.dec = true;
        out.d = v.as_dec();
        return true;
      }
      case Node::Kind::Not: {
        Number v;
        if (!node(n.operands[0], v)) return false;
        out = of_int(truthy(v) ? 0 : 1);
        return true;
      }
      case Node::Kind::Sign: {
        if (!node(n.operands[0], out)) return false;
        if (n.op == PieceKind::Minus) {
          if (out.dec)
            out.d = -out.d;
          else
            out.i = -out.i;
        }
        return true;
      }
      case Node::Kind::Or:
      case Node::Kind::And: {
        const bool want = n.kind == Node::Kind::And;
        if (!node(n.operands[0], out)) return false;
        for (size_t k = 1; k < n.operands.size() && truthy(out) == want; ++k)
          if (!node(n.operands[k], out)) return false;
        return true;
      }
      case Node::Kind::Compare: {
        Number left, right;
        if (!node(n.operands[0], left)) return false;
        for (size_t k = 1; k < n.operands.size(); ++k) {
          if (!node(n.operands[k], right)) return false;
          if (!holds(n.ops[k - 1], left, right)) {
            out = of_int(0);
            return true;
          }
          left = std::move(right);
        }
        out = of_int(1);
        return true;
      }
      case Node::Kind::Arith: {
        if (!node(n.operands[0], out)) return false;
        Number r;
        for (size_t k = 1; k < n.operands.size(); ++k) {
          if (!node(n.operands[k], r) || !apply(n.ops[k - 1], out, r)) return false;
        }
        return true;
      }
      default:
        return false;
    }
  }

 private:
  static bool apply(PieceKind op, Number& v, const Number& r) {
    if (v.dec || r.dec) {
      double x, y;
      if (!to_double(v, x) || !to_double(r, y)) return false;
      switch (op) {
        case PieceKind::Plus:
          v.d = x + y;
          break;
        case PieceKind::Minus:
          v.d = x - y;
          break;
        case PieceKind::Star:
          v.d = x * y;
          break;
        default:
          if (y == 0) return false;
          v.d = x / y;
      }
      v.dec = true;
      return true;
    }
    switch (op) {
      case PieceKind::Plus:
        v.i = v.i + r.i;
        return true;
      case PieceKind::Minus:
        v.i = v.i - r.i;
        return true;
      case PieceKind::Star:
        if (bit_length(v.i) + bit_length(r.i) > kMaxIntegerBits) return false;
        v.i = v.i * r.i;
        return true;
      default: {
        if (r.i.is_zero()) return false;
        auto q = Integer::true_divide(v.i, r.i);
        if (!q) return false;
        v.dec = true;
        v.d = *q;
        return true;
      }
    }
  }

  const Tree& tree_;
  std::span<const Value* const> slots_;
};

}  // namespace

bool compute_numbers(const Tree& tree, std::span<const Value* const> slots, Value& out) {
  Number n;
  if (!NumberComputer(tree, slots).node(tree.root, n)) return false;
  out = n.dec ? Value(n.d) : Value(std::move(n.i));
  return true;
}

}  // namespace tarnel::exprtext
