#include "eval/numeric.h"

#include <cmath>

#include "base/limits.h"
#include "core/vartable.h"

namespace tarnel::eval {

namespace {

enum class K : uint8_t {
  End,
  Num,
  Plus,
  Minus,
  Star,
  Slash,
  LParen,
  RParen,
  Not,
  And,
  Or,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
};

// Left uninitialised until pushed: the array is on every run's path.
struct Item {
  K k;
  bool negate;  // a Num that stands for the magnitude of a negative number
  const Value* v;
};

// A run longer than this goes the general way.
constexpr size_t kMaxItems = 64;
// Integers of at most this magnitude convert to doubles exactly.
constexpr int64_t kExact = int64_t(1) << 53;

bool exact(int64_t i) { return i > -kExact && i < kExact; }

class Items {
 public:
  bool push(K k, const Value* v = nullptr, bool negate = false) {
    if (n_ + 1 >= kMaxItems) return false;
    items_[n_++] = Item{k, negate, v};
    return true;
  }

  // A number is written as its text form would be: a negative one as a minus and its magnitude.
  bool number(const Value& v) {
    bool negative;
    if (v.is_int()) {
      const Integer& i = v.as_int();
      if (!i.fits_int64() || i.small() == INT64_MIN) return false;
      negative = i.small() < 0;
    } else if (v.is_dec()) {
      negative = !std::isnan(v.as_dec()) && std::signbit(v.as_dec());
    } else {
      return false;
    }
    if (!negative) return push(K::Num, &v);
    return push(K::Minus) && push(K::Num, &v, true);
  }

  bool token(const Token& t, const VarTable* vars) {
    switch (t.type) {
      case TokType::Newline:
        return true;
      case TokType::Num:
        return number(t.value);
      case TokType::Id: {
        static const Value zero(int64_t(0));
        const Value* v = vars ? vars->get(t.sym) : nullptr;
        return number(v ? *v : zero);
      }
      case TokType::Op: {
        const std::string& op = t.text();
        if (op.size() != 1) return false;
        return op_char(op[0]);
      }
      case TokType::CompOp: {
        const std::string& op = t.text();
        const char a = op.empty() ? 0 : op[0];
        if (op.size() == 1) {
          if (a == '<') return push(K::Lt);
          if (a == '>') return push(K::Gt);
          if (a == '!') return push(K::Not);
        } else if (op.size() == 2) {
          const char b = op[1];
          if (a == '|' && b == '|') return push(K::Or);
          if (a == '&' && b == '&') return push(K::And);
          if (b == '=') {
            if (a == '=') return push(K::Eq);
            if (a == '!') return push(K::Ne);
            if (a == '<') return push(K::Le);
            if (a == '>') return push(K::Ge);
          }
        }
        return false;
      }
      default:
        return false;
    }
  }

  bool op_char(char c) {
    switch (c) {
      case '+':
        return push(K::Plus);
      case '-':
        return push(K::Minus);
      case '*':
        return push(K::Star);
      case '/':
        return push(K::Slash);
      case '(':
        return push(K::LParen);
      case ')':
        return push(K::RParen);
      default:
        return false;
    }
  }

  const Item* finish() {
    items_[n_] = Item{K::End, false, nullptr};
    return items_;
  }

 private:
  Item items_[kMaxItems];
  size_t n_ = 0;
};

// A value of the short way: what the expression text calls bool, int and float.
struct N {
  enum class Kind : uint8_t { Bool, Int, Float };
  Kind kind = Kind::Int;
  int64_t i = 0;  // Bool and Int
  double d = 0;   // Float
  static N boolean(bool b) { return N{Kind::Bool, b, 0}; }
  static N integer(int64_t i) { return N{Kind::Int, i, 0}; }
  static N decimal(double d) { return N{Kind::Float, 0, d}; }
  bool is_float() const { return kind == Kind::Float; }
  double as_double() const { return is_float() ? d : static_cast<double>(i); }
};

bool truthy(const N& v) { return v.is_float() ? v.d != 0 : v.i != 0; }

class Parser {
 public:
  explicit Parser(const Item* items) : it_(items) {}

  bool run(Value& out) {
    if (cur() == K::End) return false;
    N v = binary_only() ? binary() : expr();
    if (bad_ || cur() != K::End) return false;
    switch (v.kind) {
      case N::Kind::Float:
        out = Value(v.d);
        break;
      default:
        out = Value(v.i);
    }
    return true;
  }

 private:
  static bool binary_op(K k) {
    return (k >= K::Plus && k <= K::Slash) || (k >= K::Eq && k <= K::Ge);
  }
  // The commonest run, number operator number, read left to right so that no item past the
  // end is looked at.
  bool binary_only() const {
    return it_[0].k == K::Num && binary_op(it_[1].k) && it_[2].k == K::Num && it_[3].k == K::End;
  }
  // What expr() gives for that run, without descending through every level of it.
  N binary() {
    N a = primary();
    const K op = cur();
    next();
    N b = primary();
    if (op == K::Plus || op == K::Minus || op == K::Star) return arith(op, a, b);
    if (op == K::Slash) return divide(a, b);
    const bool r = compare(op, a, b);
    if (bad_) return N{};
    return N::boolean(r);
  }

  K cur() const { return it_->k; }
  void next() { ++it_; }
  N decline() {
    bad_ = true;
    return N{};
  }
  bool enter() {
    if (++depth_ > kMaxExpressionNesting) bad_ = true;
    return !bad_;
  }

  N expr() {
    N v = conj();
    while (!bad_ && cur() == K::Or) {
      next();
      N r = conj();
      if (!truthy(v)) v = r;
    }
    return v;
  }

  N conj() {
    N v = negation();
    while (!bad_ && cur() == K::And) {
      next();
      N r = negation();
      if (truthy(v)) v = r;
    }
    return v;
  }

  N negation() {
    if (cur() != K::Not) return comparison();
    if (!enter()) return N{};
    next();
    N v = negation();
    --depth_;
    return N::boolean(!truthy(v));
  }

  static bool comparison_op(K k) { return k >= K::Eq && k <= K::Ge; }

  N comparison() {
    N left = sum();
    if (bad_ || !comparison_op(cur())) return left;
    bool result = true;
    while (!bad_ && comparison_op(cur())) {
      const K op = cur();
      next();
      N right = sum();
      if (bad_) return N{};
      if (!compare(op, left, right)) result = false;
      left = right;
    }
    return N::boolean(result);
  }

  N sum() {
    N v = term();
    while (!bad_ && (cur() == K::Plus || cur() == K::Minus)) {
      const K op = cur();
      next();
      N r = term();
      if (bad_) return N{};
      v = arith(op, v, r);
    }
    return v;
  }

  N term() {
    N v = factor();
    while (!bad_ && (cur() == K::Star || cur() == K::Slash)) {
      const K op = cur();
      next();
      N r = factor();
      if (bad_) return N{};
      v = op == K::Star ? arith(op, v, r) : divide(v, r);
    }
    return v;
  }

  N factor() {
    if (cur() != K::Plus && cur() != K::Minus) return postfix();
    const K op = cur();
    if (!enter()) return N{};
    next();
    N v = factor();
    --depth_;
    if (bad_) return N{};
    if (v.is_float()) return N::decimal(op == K::Minus ? -v.d : v.d);
    if (op == K::Plus) return N::integer(v.i);
    if (v.i == INT64_MIN) return decline();
    return N::integer(-v.i);
  }

  N postfix() {
    N v = primary();
    if (cur() == K::LParen) return decline();  // a call group: the general way fails it
    return v;
  }

  N primary() {
    if (cur() == K::Num) {
      const Item& t = *it_;
      next();
      if (t.v->is_dec()) return N::decimal(t.negate ? -t.v->as_dec() : t.v->as_dec());
      const int64_t i = t.v->as_int().small();
      return N::integer(t.negate ? -i : i);
    }
    if (cur() != K::LParen) return decline();
    if (!enter()) return N{};
    next();
    if (cur() == K::RParen) return decline();  // the empty tuple
    N v = expr();
    if (bad_ || cur() != K::RParen) return decline();
    next();
    --depth_;
    return v;
  }

  N arith(K op, const N& a, const N& b) {
    if (a.is_float() || b.is_float()) {
      const double x = a.as_double(), y = b.as_double();
      return N::decimal(op == K::Plus ? x + y : op == K::Minus ? x - y : x * y);
    }
    int64_t r;
    const bool over = op == K::Plus    ? __builtin_add_overflow(a.i, b.i, &r)
                      : op == K::Minus ? __builtin_sub_overflow(a.i, b.i, &r)
                                       : __builtin_mul_overflow(a.i, b.i, &r);
    if (over) return decline();
    return N::integer(r);
  }

  N divide(const N& a, const N& b) {
    if (a.is_float() || b.is_float()) {
      const double y = b.as_double();
      if (y == 0) return decline();
      return N::decimal(a.as_double() / y);
    }
    if (b.i == 0 || !exact(a.i) || !exact(b.i)) return decline();
    return N::decimal(static_cast<double>(a.i) / static_cast<double>(b.i));
  }

  // -1, 0, 1, or 2 when unordered (nan); declines an integer too large to compare as a double.
  int order(const N& a, const N& b) {
    if (!a.is_float() && !b.is_float()) return (a.i > b.i) - (a.i < b.i);
    if ((!a.is_float() && !exact(a.i)) || (!b.is_float() && !exact(b.i))) {
      decline();
      return 2;
    }
    const double x = a.as_double(), y = b.as_double();
    if (std::isnan(x) || std::isnan(y)) return 2;
    return (x > y) - (x < y);
  }

  bool compare(K op, const N& a, const N& b) {
    const int c = order(a, b);
    switch (op) {
      case K::Eq:
        return c == 0;
      case K::Ne:
        return c != 0;
      case K::Lt:
        return c == -1;
      case K::Gt:
        return c == 1;
      case K::Le:
        return c == -1 || c == 0;
      default:
        return c == 1 || c == 0;
    }
  }

  const Item* it_;
  int depth_ = 0;
  bool bad_ = false;
};

}  // namespace

bool numeric_value(std::span<const Token> run, const VarTable* vars, Value& out) {
  Items items;
  for (const Token& t : run)
    if (!items.token(t, vars)) return false;
  return Parser(items.finish()).run(out);
}

bool numeric_value(const Token& name, char op, std::span<const Token> run, const VarTable* vars,
                   Value& out) {
  Items items;
  if (!items.token(name, vars) || !items.op_char(op)) return false;
  for (const Token& t : run)
    if (!items.token(t, vars)) return false;
  return Parser(items.finish()).run(out);
}

}  // namespace tarnel::eval
