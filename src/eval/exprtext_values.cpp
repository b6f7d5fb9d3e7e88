/*
 * Does arithmetic, comparison and truth tests on bools, ints, floats, strings and tuples. Two
 * numbers are computed as floats when either is one and as integers otherwise; strings and tuples
 * have paths of their own. Whatever cannot be computed is recorded in the caller's Failures, and
 * the arithmetic then gives back an empty XValue, so a caller must ask Failures rather than judge
 * by the value. Strings, tuples and integer products are measured against the size limits before
 * they are built.
 */
#include "eval/exprtext_values.h"

#include <cmath>
#include <optional>

#include "base/failures.h"
#include "base/limits.h"

namespace tarnel::exprtext {

const char* const kOutOfMemory = "out of memory";

namespace {

using Kind = XValue::Kind;

// Counts on Kind listing Bool, Int and Float ahead of Str and Tuple; a kind added before Float
// would pass as a number.
bool numeric(const XValue& v) { return v.kind() <= Kind::Float; }
bool int_like(const XValue& v) { return v.kind() == Kind::Bool || v.kind() == Kind::Int; }
bool sequence(const XValue& v) { return v.kind() == Kind::Str || v.kind() == Kind::Tuple; }

Integer int_of(const XValue& v) {
  if (v.kind() == Kind::Bool) return Integer(int64_t(v.as_bool() ? 1 : 0));
  return v.as_int();
}

// Bits in the magnitude, the sign left out: 5 and -5 both give 3, and 0 gives 0.
size_t bit_length(const Integer& i) {
  if (!i.is_small()) return mpz_sizeinbase(i.big().get_mpz_t(), 2);
  int64_t v = i.small();
  // Negated as unsigned, because the lowest int64 has no positive counterpart in int64; its
  // magnitude 2^63 then gives 64 bits.
  uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  return mag == 0 ? 0 : size_t(64 - __builtin_clzll(mag));
}

// Turns a number into a decimal; false (and the failure recorded) when it is too large.
bool to_float(const XValue& v, double& out, Failures& failures) {
  switch (v.kind()) {
    case Kind::Float:
      out = v.as_float();
      return true;
    case Kind::Bool:
      out = v.as_bool() ? 1.0 : 0.0;
      return true;
    default: {
      auto d = v.as_int().to_double();
      if (!d) {
        failures.fail("int too large to convert to float");
        return false;
      }
      out = *d;
      return true;
    }
  }
}

XValue unsupported(const char* op, const XValue& a, const XValue& b, Failures& failures) {
  return failures.fail(std::string("unsupported operand type(s) for ") + op + ": '" +
                       kind_name(a.kind()) + "' and '" + kind_name(b.kind()) + "'");
}

XValue repeat(const XValue& seq, const XValue& count, Failures& failures) {
  Integer n = int_of(count);
  if (!n.fits_int64()) return failures.fail("cannot fit 'int' into an index-sized integer");
  const int64_t times = n.small();
  if (seq.kind() == Kind::Str) {
    const std::string& s = seq.as_str();
    if (times <= 0 || s.empty()) return XValue(std::string());
    // Divided rather than multiplied, so the test itself cannot overflow. The return above has
    // made times positive.
    if (s.size() > kMaxValueBytes / uint64_t(times)) return failures.fail(kOutOfMemory);
    // By doubling: a few large copies instead of one small one per repetition, with a look
    // at the console interrupt between them.
    const size_t total = s.size() * size_t(times);
    std::string out;
    out.reserve(total);
    out = s;
    // With "ab" five times, total is 10: out grows from 2 to 4 to 8 bytes and stops, 8 being above
    // 5, and the append below adds the last 2. Since out holds whole repetitions throughout, its
    // own start supplies the rest.
    while (out.size() <= total / 2) {
      check_interrupt();
      out.append(out);
    }
    out.append(out, 0, total - out.size());
    return XValue(std::move(out));
  }
  const Sequence& t = seq.as_tuple();
  auto out = std::make_shared<Sequence>();
  if (times > 0 && !t.empty()) {
    // The same guard in elements: the limit is in bytes, and an element counts as sizeof(XValue)
    // whatever it refers to.
    if (t.size() > kMaxValueBytes / sizeof(XValue) / uint64_t(times))
      return failures.fail(kOutOfMemory);
    out->reserve(t.size() * size_t(times));
    for (int64_t i = 0; i < times; ++i) {
      if ((i & 4095) == 4095) check_interrupt();
      out->insert(out->end(), t.begin(), t.end());
    }
  }
  return XValue(SequenceRef(std::move(out)));
}

// Records no failure: numbers compare by value across bool, int and float, and other values of
// unlike kinds are simply unequal. So 1 equals 1.0, but "1" does not equal 1.
bool equal(const XValue& a, const XValue& b) {
  if (numeric(a) && numeric(b)) {
    if (a.kind() == Kind::Float && b.kind() == Kind::Float) return a.as_float() == b.as_float();
    // An empty result, as for a nan, is not equal to 0, so nan equals no number.
    if (a.kind() == Kind::Float) return int_of(b).compare_double(a.as_float()) == 0;
    if (b.kind() == Kind::Float) return int_of(a).compare_double(b.as_float()) == 0;
    return int_of(a) == int_of(b);
  }
  if (a.kind() != b.kind()) return false;
  if (a.kind() == Kind::Str) return a.as_str() == b.as_str();
  const Sequence& x = a.as_tuple();
  const Sequence& y = b.as_tuple();
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (!equal(x[i], y[i])) return false;
  return true;
}

// Found by argument-dependent lookup only; compare below would hide it.
int compare_ints(const Integer& a, const Integer& b) { return compare(a, b); }

}  // namespace

// Only the sign of c counts. Ge is handled by default, as any lexeme outside the comparisons would
// be, so callers must pass only Eq to Ge.
bool holds(LexemeKind op, int c) {
  switch (op) {
    case LexemeKind::Eq:
      return c == 0;
    case LexemeKind::Ne:
      return c != 0;
    case LexemeKind::Lt:
      return c < 0;
    case LexemeKind::Gt:
      return c > 0;
    case LexemeKind::Le:
      return c <= 0;
    default:
      return c >= 0;
  }
}

const char* kind_name(XValue::Kind k) {
  switch (k) {
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Float:
      return "float";
    case Kind::Str:
      return "str";
    case Kind::Tuple:
      return "tuple";
  }
  return "?";
}

bool truthy(const XValue& v) {
  switch (v.kind()) {
    case Kind::Bool:
      return v.as_bool();
    case Kind::Int:
      return !v.as_int().is_zero();
    case Kind::Float:
      return v.as_float() != 0;  // nan is true
    case Kind::Str:
      return !v.as_str().empty();
    case Kind::Tuple:
      return !v.as_tuple().empty();
  }
  return false;
}

// The left operand is taken by value so that a string can grow in its own buffer; a caller that
// moves it in saves a copy. It also picks the message: "a" + 1 fails as a concatenation, 1 + "a"
// as unsupported operand types.
XValue add(XValue a, const XValue& b, Failures& failures) {
  if (numeric(a) && numeric(b)) {
    if (a.kind() == Kind::Float || b.kind() == Kind::Float) {
      double x, y;
      // The failure is already recorded by to_float, and the second operand is not converted once
      // the first has failed.
      if (!to_float(a, x, failures) || !to_float(b, y, failures)) return XValue();
      return XValue(x + y);
    }
    if (a.kind() == Kind::Int && b.kind() == Kind::Int) return XValue(a.as_int() + b.as_int());
    return XValue(int_of(a) + int_of(b));
  }
  if (a.kind() == Kind::Str) {
    if (b.kind() != Kind::Str)
      return failures.fail(std::string("can only concatenate str (not \"") + kind_name(b.kind()) +
                           "\") to str");
    if (a.as_str().size() + b.as_str().size() > kMaxValueBytes) return failures.fail(kOutOfMemory);
    a.as_str() += b.as_str();
    return a;
  }
  if (a.kind() == Kind::Tuple) {
    if (b.kind() != Kind::Tuple)
      return failures.fail(std::string("can only concatenate tuple (not \"") + kind_name(b.kind()) +
                           "\") to tuple");
    const Sequence& x = a.as_tuple();
    const Sequence& y = b.as_tuple();
    if ((x.size() + y.size()) > kMaxValueBytes / sizeof(XValue)) return failures.fail(kOutOfMemory);
    auto seq = std::make_shared<Sequence>();
    seq->reserve(x.size() + y.size());
    seq->insert(seq->end(), x.begin(), x.end());
    seq->insert(seq->end(), y.begin(), y.end());
    return XValue(SequenceRef(std::move(seq)));
  }
  return unsupported("+", a, b, failures);
}

XValue subtract(const XValue& a, const XValue& b, Failures& failures) {
  if (!numeric(a) || !numeric(b)) return unsupported("-", a, b, failures);
  if (a.kind() == Kind::Float || b.kind() == Kind::Float) {
    double x, y;
    if (!to_float(a, x, failures) || !to_float(b, y, failures)) return XValue();
    return XValue(x - y);
  }
  if (a.kind() == Kind::Int && b.kind() == Kind::Int) return XValue(a.as_int() - b.as_int());
  return XValue(int_of(a) - int_of(b));
}

XValue multiply(const XValue& a, const XValue& b, Failures& failures) {
  if (numeric(a) && numeric(b)) {
    if (a.kind() == Kind::Float || b.kind() == Kind::Float) {
      double x, y;
      if (!to_float(a, x, failures) || !to_float(b, y, failures)) return XValue();
      return XValue(x * y);
    }
    Integer x = int_of(a), y = int_of(b);
    // A product has as many bits as its factors together, or one fewer: 7 * 7 is 49, 6 bits from 3
    // and 3, while 4 * 4 is 16, 5 bits from 3 and 3. The sum thus bounds the size before any
    // multiplying is done.
    if (bit_length(x) + bit_length(y) > kMaxIntegerBits) return failures.fail(kOutOfMemory);
    return XValue(x * y);
  }
  // At least one operand is a sequence here, and it may stand on either side: 3 * "ab" and "ab" *
  // 3 both repeat "ab". Of two sequences, the right one is reported as the non-int.
  const XValue& seq = sequence(a) ? a : b;
  const XValue& other = sequence(a) ? b : a;
  if (!int_like(other))
    return failures.fail(std::string("can't multiply sequence by non-int of type '") +
                         kind_name(other.kind()) + "'");
  return repeat(seq, other, failures);
}

XValue divide(const XValue& a, const XValue& b, Failures& failures) {
  if (!numeric(a) || !numeric(b)) return unsupported("/", a, b, failures);
  if (a.kind() == Kind::Float || b.kind() == Kind::Float) {
    double x, y;
    if (!to_float(a, x, failures) || !to_float(b, y, failures)) return XValue();
    if (y == 0) return failures.fail("float division by zero");
    return XValue(x / y);
  }
  // Two ints give a float, 7 / 2 being 3.5. They reach true_divide as integers, not through
  // to_float, so an operand beyond the range of a double is not refused for that alone.
  Integer x = int_of(a), y = int_of(b);
  if (y.is_zero()) return failures.fail("division by zero");
  auto q = Integer::true_divide(x, y);
  if (!q) return failures.fail("integer division result too large for a float");
  return XValue(*q);
}

XValue unary(LexemeKind op, const XValue& v, Failures& failures) {
  const bool minus = op == LexemeKind::Minus;
  switch (v.kind()) {
    case Kind::Bool: {
      // A sign turns a bool into an int: minus true is -1 and plus true is 1.
      int64_t i = v.as_bool() ? 1 : 0;
      return XValue(Integer(minus ? -i : i));
    }
    case Kind::Int:
      return minus ? XValue(-v.as_int()) : v;
    case Kind::Float:
      return XValue(minus ? -v.as_float() : v.as_float());
    default:
      return failures.fail(std::string("bad operand type for unary ") + (minus ? "-" : "+") +
                           ": '" + kind_name(v.kind()) + "'");
  }
}

// Writes out only when it returns true. Eq and Ne accept values of any kinds, while the orders
// need two numbers, two strings or two tuples.
bool compare(LexemeKind op, std::string_view op_text, const XValue& a, const XValue& b, bool& out,
             Failures& failures) {
  if (op == LexemeKind::Eq || op == LexemeKind::Ne) {
    out = equal(a, b) == (op == LexemeKind::Eq);
    return true;
  }
  if (numeric(a) && numeric(b)) {
    std::optional<int> c;
    if (a.kind() == Kind::Float && b.kind() == Kind::Float) {
      double x = a.as_float(), y = b.as_float();
      if (!std::isnan(x) && !std::isnan(y)) c = (x > y) - (x < y);
    } else if (a.kind() == Kind::Float) {
      auto r = int_of(b).compare_double(a.as_float());
      // The int was ranked against the float, the reverse of a against b, so the sign is turned.
      // For 2.5 < 3, ranking 3 against 2.5 gives 1, c becomes -1 and Lt holds.
      if (r) c = -*r;
    } else if (b.kind() == Kind::Float) {
      c = int_of(a).compare_double(b.as_float());
    } else {
      c = compare_ints(int_of(a), int_of(b));
    }
    out = c && holds(op, *c);  // any order with nan is false
    return true;
  }
  if (a.kind() == Kind::Str && b.kind() == Kind::Str) {
    int c = a.as_str().compare(b.as_str());
    out = holds(op, (c > 0) - (c < 0));
    return true;
  }
  if (a.kind() == Kind::Tuple && b.kind() == Kind::Tuple) {
    const Sequence& x = a.as_tuple();
    const Sequence& y = b.as_tuple();
    const size_t n = std::min(x.size(), y.size());
    // The first unequal pair decides alone, and its comparison may itself fail: (1, "a") < (1, 2)
    // reports 'str' and 'int'. When the shorter tuple matches throughout, the lengths decide, so
    // (1, 2) < (1, 2, 0) is true.
    for (size_t i = 0; i < n; ++i)
      if (!equal(x[i], y[i])) return compare(op, op_text, x[i], y[i], out, failures);
    out = holds(op, (x.size() > y.size()) - (x.size() < y.size()));
    return true;
  }
  failures.fail("'" + std::string(op_text) + "' not supported between instances of '" +
                kind_name(a.kind()) + "' and '" + kind_name(b.kind()) + "'");
  return false;
}

}  // namespace tarnel::exprtext
