/*
 * Evaluates a short run of numbers, names and operators without building its text. Items flattens
 * the tokens into a fixed array closed by an End item, and NumericParser walks that array by
 * recursive descent, computing in int64_t and double as it goes. Whatever either of them cannot
 * handle makes the call return false with out untouched. The items only point at the values of
 * tokens and variables, which must stay in place until the call returns.
 */
#include "eval/numeric.h"

#include <cmath>

#include "base/limits.h"
#include "core/vartable.h"
#include "eval/pieces.h"

namespace tarnel::eval {

namespace {

// Left uninitialised until pushed: the array is on every run's path.
struct Item {
  PieceKind k;
  bool negate;  // a number that stands for the magnitude of a negative one
  const Value* v;
};

// A run longer than this goes the general way.
constexpr size_t kMaxItems = 64;
// Integers of at most this magnitude convert to doubles exactly.
constexpr int64_t kExact = int64_t(1) << 53;

// Strict at both ends: 2^53 itself is refused, since 2^53 + 1 would round to the same double.
bool exact(int64_t i) { return i > -kExact && i < kExact; }

class Items {
 public:
  bool push(PieceKind k, const Value* v = nullptr, bool negate = false) {
    // One place is kept for the End item that finish() writes, so at most 63 items fit.
    if (n_ + 1 >= kMaxItems) return false;
    items_[n_++] = Item{k, negate, v};
    return true;
  }

  // A number is written as its text form would be: a negative one as a minus and its magnitude.
  bool number(const Value& v) {
    bool negative;
    if (v.is_int()) {
      const Integer& i = v.as_int();
      // The lowest int64 is declined because its magnitude does not fit; this lets primary()
      // negate an integer item without overflow.
      if (!i.fits_int64() || i.small() == INT64_MIN) return false;
      negative = i.small() < 0;
    } else if (v.is_dec()) {
      // Testing the sign bit rather than < 0 keeps -0.0 negative. A nan counts as positive
      // whatever its sign bit.
      negative = !std::isnan(v.as_dec()) && std::signbit(v.as_dec());
    } else {
      return false;
    }
    const PieceKind kind = v.is_int() ? PieceKind::Int : PieceKind::Float;
    if (!negative) return push(kind, &v);
    // A value of -3 becomes Minus and an Int item whose v still points at -3. There primary()
    // makes it 3, and factor() applies the minus to give -3 again.
    return push(PieceKind::Minus) && push(kind, &v, true);
  }

  bool token(const Token& t, const VarTable* vars) {
    switch (t.type) {
      case TokType::Newline:
        return true;
      case TokType::Num:
        return number(t.value);
      case TokType::Id: {
        // An unbound name reads as 0. The value is static because the item keeps its address after
        // this call returns.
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
        const PieceKind kind = comparison_piece(t.text());
        return kind != PieceKind::End && push(kind);
      }
      default:
        return false;
    }
  }

  // The short way has no sequences: a comma declines.
  bool op_char(char c) {
    const PieceKind kind = operator_piece(c);
    return kind != PieceKind::End && kind != PieceKind::Comma && push(kind);
  }

  // The array belongs to this object, which must outlive the parser reading it.
  const Item* finish() {
    items_[n_] = Item{PieceKind::End, false, nullptr};
    return items_;
  }

 private:
  Item items_[kMaxItems];
  size_t n_ = 0;
};

// A value of the short way: what the expression text calls bool, int and float.
struct ShortValue {
  enum class Kind : uint8_t { Bool, Int, Float };
  Kind kind = Kind::Int;
  int64_t i = 0;  // Bool and Int
  double d = 0;   // Float
  static ShortValue boolean(bool b) { return ShortValue{Kind::Bool, b, 0}; }
  static ShortValue integer(int64_t i) { return ShortValue{Kind::Int, i, 0}; }
  static ShortValue decimal(double d) { return ShortValue{Kind::Float, 0, d}; }
  bool is_float() const { return kind == Kind::Float; }
  double as_double() const { return is_float() ? d : static_cast<double>(i); }
};

bool truthy(const ShortValue& v) { return v.is_float() ? v.d != 0 : v.i != 0; }

// Has one method per level of precedence, from expr() for "or" down to primary() for numbers and
// parentheses. Once bad_ is set, the values handed back mean nothing, and run() turns it into
// false.
class NumericParser {
 public:
  explicit NumericParser(const Item* items) : it_(items) {}

  bool run(Value& out) {
    if (cur() == PieceKind::End) return false;
    ShortValue v = binary_only() ? binary() : expr();
    // Items left over mean a run this grammar does not cover, such as 1 2, so the value is
    // dropped.
    if (bad_ || cur() != PieceKind::End) return false;
    switch (v.kind) {
      case ShortValue::Kind::Float:
        out = Value(v.d);
        break;
      default:
        // A Bool leaves as an integer: 3 > 2 gives 1.
        out = Value(v.i);
    }
    return true;
  }

 private:
  static bool number(PieceKind k) { return k == PieceKind::Int || k == PieceKind::Float; }
  static bool binary_op(PieceKind k) {
    return (k >= PieceKind::Plus && k <= PieceKind::Slash) || is_comparison(k);
  }
  // The commonest run, number operator number, read left to right so that no item past the
  // end is looked at.
  bool binary_only() const {
    return number(it_[0].k) && binary_op(it_[1].k) && number(it_[2].k) &&
           it_[3].k == PieceKind::End;
  }
  // What expr() gives for that run, without descending through every level of it.
  ShortValue binary() {
    ShortValue a = primary();
    const PieceKind op = cur();
    next();
    ShortValue b = primary();
    if (op == PieceKind::Plus || op == PieceKind::Minus || op == PieceKind::Star)
      return arith(op, a, b);
    if (op == PieceKind::Slash) return divide(a, b);
    const bool r = compare(op, a, b);
    if (bad_) return ShortValue{};
    return ShortValue::boolean(r);
  }

  PieceKind cur() const { return it_->k; }
  void next() { ++it_; }
  ShortValue decline() {
    bad_ = true;
    return ShortValue{};
  }
  // Bounds the recursion through "not", signs and parentheses, and so the stack. Successful paths
  // step the count back, so it measures open levels: (1)+(2) reaches 1 and ((1)) reaches 2.
  bool enter() {
    if (++depth_ > kMaxExpressionNesting) bad_ = true;
    return !bad_;
  }

  // Gives an operand, not a bool: 0 or 5 is 5, and 3 or 5 is 3. The right side is computed even
  // when the left decides, since its items must be passed over, so 1 or 1/0 declines the whole
  // run.
  ShortValue expr() {
    ShortValue v = conj();
    while (!bad_ && cur() == PieceKind::Or) {
      next();
      ShortValue r = conj();
      if (!truthy(v)) v = r;
    }
    return v;
  }

  // Takes the right value only when the left is true: 2 and 3 is 3, 0 and 3 is 0.
  ShortValue conj() {
    ShortValue v = negation();
    while (!bad_ && cur() == PieceKind::And) {
      next();
      ShortValue r = negation();
      if (truthy(v)) v = r;
    }
    return v;
  }

  ShortValue negation() {
    if (cur() != PieceKind::Not) return comparison();
    if (!enter()) return ShortValue{};
    next();
    ShortValue v = negation();
    --depth_;
    return ShortValue::boolean(!truthy(v));
  }

  // Tests a chain link by link, so 3 > 2 > 1 means 3 > 2 and 2 > 1 and is true; comparing the
  // first result with 1 would make it false. Later links are still read after one fails.
  ShortValue comparison() {
    ShortValue left = sum();
    if (bad_ || !is_comparison(cur())) return left;
    bool result = true;
    while (!bad_ && is_comparison(cur())) {
      const PieceKind op = cur();
      next();
      ShortValue right = sum();
      if (bad_) return ShortValue{};
      if (!compare(op, left, right)) result = false;
      left = right;
    }
    return ShortValue::boolean(result);
  }

  ShortValue sum() {
    ShortValue v = term();
    while (!bad_ && (cur() == PieceKind::Plus || cur() == PieceKind::Minus)) {
      const PieceKind op = cur();
      next();
      ShortValue r = term();
      if (bad_) return ShortValue{};
      v = arith(op, v, r);
    }
    return v;
  }

  ShortValue term() {
    ShortValue v = factor();
    while (!bad_ && (cur() == PieceKind::Star || cur() == PieceKind::Slash)) {
      const PieceKind op = cur();
      next();
      ShortValue r = factor();
      if (bad_) return ShortValue{};
      v = op == PieceKind::Star ? arith(op, v, r) : divide(v, r);
    }
    return v;
  }

  ShortValue factor() {
    if (cur() != PieceKind::Plus && cur() != PieceKind::Minus) return postfix();
    const PieceKind op = cur();
    if (!enter()) return ShortValue{};
    next();
    ShortValue v = factor();
    --depth_;
    if (bad_) return ShortValue{};
    if (v.is_float()) return ShortValue::decimal(op == PieceKind::Minus ? -v.d : v.d);
    if (op == PieceKind::Plus) return ShortValue::integer(v.i);
    // No item holds the lowest int64, but arithmetic can reach it, and its negation would
    // overflow.
    if (v.i == INT64_MIN) return decline();
    return ShortValue::integer(-v.i);
  }

  ShortValue postfix() {
    ShortValue v = primary();
    if (cur() == PieceKind::LParen) return decline();  // a call group: the general way fails it
    return v;
  }

  ShortValue primary() {
    if (number(cur())) {
      const Item& t = *it_;
      next();
      if (t.v->is_dec()) return ShortValue::decimal(t.negate ? -t.v->as_dec() : t.v->as_dec());
      const int64_t i = t.v->as_int().small();
      return ShortValue::integer(t.negate ? -i : i);
    }
    if (cur() != PieceKind::LParen) return decline();
    if (!enter()) return ShortValue{};
    next();
    if (cur() == PieceKind::RParen) return decline();  // the empty tuple
    ShortValue v = expr();
    if (bad_ || cur() != PieceKind::RParen) return decline();
    next();
    --depth_;
    return v;
  }

  // Expects Plus, Minus or Star; any other op would multiply. The builtins report integer overflow
  // instead of wrapping unnoticed, so INT64_MAX + 1 is declined.
  ShortValue arith(PieceKind op, const ShortValue& a, const ShortValue& b) {
    if (a.is_float() || b.is_float()) {
      const double x = a.as_double(), y = b.as_double();
      return ShortValue::decimal(op == PieceKind::Plus    ? x + y
                                 : op == PieceKind::Minus ? x - y
                                                          : x * y);
    }
    int64_t r;
    const bool over = op == PieceKind::Plus    ? __builtin_add_overflow(a.i, b.i, &r)
                      : op == PieceKind::Minus ? __builtin_sub_overflow(a.i, b.i, &r)
                                               : __builtin_mul_overflow(a.i, b.i, &r);
    if (over) return decline();
    return ShortValue::integer(r);
  }

  ShortValue divide(const ShortValue& a, const ShortValue& b) {
    if (a.is_float() || b.is_float()) {
      const double y = b.as_double();
      if (y == 0) return decline();
      return ShortValue::decimal(a.as_double() / y);
    }
    // With both operands exact as doubles, the division is the only rounding step. Two integers
    // still give a float, so 6 / 2 is 3.0.
    if (b.i == 0 || !exact(a.i) || !exact(b.i)) return decline();
    return ShortValue::decimal(static_cast<double>(a.i) / static_cast<double>(b.i));
  }

  // -1, 0, 1, or 2 when unordered (nan); declines an integer too large to compare as a double.
  int order(const ShortValue& a, const ShortValue& b) {
    if (!a.is_float() && !b.is_float()) return (a.i > b.i) - (a.i < b.i);
    // Rounded to a double, 2^53 + 1 would look equal to the float 2^53, so such a pair is
    // declined. Two integers have already been compared directly above.
    if ((!a.is_float() && !exact(a.i)) || (!b.is_float() && !exact(b.i))) {
      decline();
      return 2;
    }
    const double x = a.as_double(), y = b.as_double();
    if (std::isnan(x) || std::isnan(y)) return 2;
    return (x > y) - (x < y);
  }

  // An unordered 2 satisfies Ne alone, so nan != nan is true. That is why Gt and Ge name the
  // values they accept: a test of c > 0 would let 2 through.
  bool compare(PieceKind op, const ShortValue& a, const ShortValue& b) {
    const int c = order(a, b);
    switch (op) {
      case PieceKind::Eq:
        return c == 0;
      case PieceKind::Ne:
        return c != 0;
      case PieceKind::Lt:
        return c == -1;
      case PieceKind::Gt:
        return c == 1;
      case PieceKind::Le:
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
  return NumericParser(items.finish()).run(out);
}

// Lays name, op and run in one flat row with no parentheses round run, so precedence works across
// the join: a name worth 4, op * and the run 2 + 3 give 11.
bool numeric_value(const Token& name, char op, std::span<const Token> run, const VarTable* vars,
                   Value& out) {
  Items items;
  if (!items.token(name, vars) || !items.op_char(op)) return false;
  for (const Token& t : run)
    if (!items.token(t, vars)) return false;
  return NumericParser(items.finish()).run(out);
}

}  // namespace tarnel::eval
