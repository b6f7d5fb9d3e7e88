/*
 * Carries integer arithmetic past the machine word: a value lives in small_ while it fits and as
 * shared GMP digits in big_ otherwise. The header's inline operators come here when a word would
 * overflow or an operand is big, and the work is then done on mpz_class copies from to_mpz.
 * Results go back through the mpz constructors, which choose the form again, so a result that
 * shrinks returns to a word. Tests such as is_zero rely on that.
 */
#include "base/integer.h"

#include <cmath>
#include <limits>

namespace tarnel {

namespace {

mpz_class mpz_of(int64_t v) {
  mpz_class m;
  mpz_set_si(m.get_mpz_t(), static_cast<long>(v));
  return m;
}

}  // namespace

// A value that fits a word is kept in small_, with no digits allocated.
Integer::Integer(const mpz_class& v) {
  if (mpz_fits_slong_p(v.get_mpz_t()))
    small_ = mpz_get_si(v.get_mpz_t());
  else
    big_ = Ref<const BigDigits>(new BigDigits(v));
}
Integer::Integer(mpz_class&& v) {
  if (mpz_fits_slong_p(v.get_mpz_t()))
    small_ = mpz_get_si(v.get_mpz_t());
  else
    big_ = Ref<const BigDigits>(new BigDigits(std::move(v)));
}

std::optional<Integer> Integer::parse(std::string_view digits) {
  std::string_view d = digits;
  bool neg = false;
  if (!d.empty() && d[0] == '-') {
    neg = true;
    d.remove_prefix(1);
  }
  if (d.empty()) return std::nullopt;
  for (char c : d)
    if (c < '0' || c > '9') return std::nullopt;
  // Eighteen digits reach at most 10^18 - 1, below 2^63, so the loop cannot overflow. Longer texts
  // go through GMP, and the constructor still stores a value that fits as a word.
  if (d.size() <= 18) {
    int64_t v = 0;
    for (char c : d) v = v * 10 + (c - '0');
    return Integer(neg ? -v : v);
  }
  mpz_class m;
  m.set_str(std::string(d), 10);
  if (neg) m = -m;
  return Integer(std::move(m));
}

Integer Integer::from_double(double d) {
  // The bounds lie just inside 2^63 (about 9.223e18), where the cast is defined. d must be finite,
  // as GMP takes no NaN or infinity here.
  if (d > -9.2e18 && d < 9.2e18) return Integer(static_cast<int64_t>(d));
  mpz_class m;
  mpz_set_d(m.get_mpz_t(), d);
  return Integer(std::move(m));
}

mpz_class Integer::to_mpz() const { return big_ ? big_->value : mpz_of(small_); }

int Integer::big_sign() const { return mpz_sgn(big_->value.get_mpz_t()); }

std::optional<double> Integer::to_double() const {
  if (!big_) return static_cast<double>(small_);
  // Correct rounding: a quotient by one rounds exactly once.
  return true_divide(*this, Integer(1));
}

std::string Integer::to_string() const {
  if (!big_) return std::to_string(small_);
  return big_->value.get_str(10);
}

Integer Integer::big_sum(const Integer& a, const Integer& b) {
  return Integer(mpz_class(a.to_mpz() + b.to_mpz()));
}

Integer Integer::big_difference(const Integer& a, const Integer& b) {
  return Integer(mpz_class(a.to_mpz() - b.to_mpz()));
}

Integer Integer::big_product(const Integer& a, const Integer& b) {
  return Integer(mpz_class(a.to_mpz() * b.to_mpz()));
}

Integer Integer::big_negation() const { return Integer(mpz_class(-to_mpz())); }

Integer floordiv(const Integer& a, const Integer& b) {
  // INT64_MIN / -1 is 2^63, which no word holds, so that pair goes to GMP.
  if (a.is_small() && b.is_small() &&
      !(a.small_ == std::numeric_limits<int64_t>::min() && b.small_ == -1)) {
    int64_t q = a.small_ / b.small_, r = a.small_ % b.small_;
    // C++ division truncates toward zero: -7 / 2 gives q = -3 and r = -1, and the differing signs
    // lower q to -4.
    if (r != 0 && ((r < 0) != (b.small_ < 0))) --q;
    return Integer(q);
  }
  mpz_class q;
  mpz_fdiv_q(q.get_mpz_t(), a.to_mpz().get_mpz_t(), b.to_mpz().get_mpz_t());
  return Integer(std::move(q));
}

Integer floormod(const Integer& a, const Integer& b) {
  if (a.is_small() && b.is_small() && b.small_ != -1) {
    int64_t r = a.small_ % b.small_;
    // -7 mod 2 leaves r = -1, and adding 2 gives 1; 7 mod -2 leaves 1 and gives -1.
    if (r != 0 && ((r < 0) != (b.small_ < 0))) r += b.small_;
    return Integer(r);
  }
  mpz_class r;
  mpz_fdiv_r(r.get_mpz_t(), a.to_mpz().get_mpz_t(), b.to_mpz().get_mpz_t());
  return Integer(std::move(r));
}

int Integer::big_compare(const Integer& a, const Integer& b) {
  int c = mpz_cmp(a.to_mpz().get_mpz_t(), b.to_mpz().get_mpz_t());
  return (c > 0) - (c < 0);
}

std::optional<int> Integer::compare_double(double d) const {
  if (std::isnan(d)) return std::nullopt;
  if (std::isinf(d)) return d > 0 ? -1 : 1;
  // Inside 2^53 the word converts exactly; beyond it, 2^53 + 1 would round and compare equal to
  // 2^53.
  if (!big_ && small_ > -(int64_t(1) << 53) && small_ < (int64_t(1) << 53)) {
    double s = static_cast<double>(small_);
    return (s > d) - (s < d);
  }
  // mpz_cmp_d is exact for finite doubles.
  int c = mpz_cmp_d(to_mpz().get_mpz_t(), d);
  return (c > 0) - (c < 0);
}

std::optional<double> Integer::true_divide(const Integer& a, const Integer& b) {
  constexpr int64_t kExact = int64_t(1) << 53;
  if (a.is_small() && b.is_small() && a.small_ > -kExact && a.small_ < kExact &&
      b.small_ > -kExact && b.small_ < kExact)
    return static_cast<double>(a.small_) / static_cast<double>(b.small_);
  mpz_class n = a.to_mpz(), d = b.to_mpz();
  bool neg = (mpz_sgn(n.get_mpz_t()) < 0) != (mpz_sgn(d.get_mpz_t()) < 0);
  mpz_abs(n.get_mpz_t(), n.get_mpz_t());
  mpz_abs(d.get_mpz_t(), d.get_mpz_t());
  if (mpz_sgn(n.get_mpz_t()) == 0) return neg ? -0.0 : 0.0;
  // Scale so that the quotient carries at least 55 bits, then round it to 53 by hand.
  long shift = 55 - (static_cast<long>(mpz_sizeinbase(n.get_mpz_t(), 2)) -
                     static_cast<long>(mpz_sizeinbase(d.get_mpz_t(), 2)));
  if (shift > 0)
    mpz_mul_2exp(n.get_mpz_t(), n.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
  else if (shift < 0)
    mpz_mul_2exp(d.get_mpz_t(), d.get_mpz_t(), static_cast<mp_bitcnt_t>(-shift));
  mpz_class q, r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
  // A nonzero remainder means the true quotient lies above q, so an apparent tie below rounds up.
  bool sticky = mpz_sgn(r.get_mpz_t()) != 0;
  long bits = static_cast<long>(mpz_sizeinbase(q.get_mpz_t(), 2));
  long drop = bits - 53;
  long exp2 = -shift;
  if (drop > 0) {
    mpz_class low;
    mpz_fdiv_r_2exp(low.get_mpz_t(), q.get_mpz_t(), static_cast<mp_bitcnt_t>(drop));
    mpz_fdiv_q_2exp(q.get_mpz_t(), q.get_mpz_t(), static_cast<mp_bitcnt_t>(drop));
    exp2 += drop;
    mpz_class half;
    mpz_ui_pow_ui(half.get_mpz_t(), 2, static_cast<unsigned long>(drop - 1));
    int c = mpz_cmp(low.get_mpz_t(), half.get_mpz_t());
    // Ties go to even: (2^53 + 1) / 1 is shifted by 2, then drops 3 bits with low = half = 4 and
    // an even q of 2^52, so the result is 2^53.
    bool round_up = c > 0 || (c == 0 && (sticky || mpz_odd_p(q.get_mpz_t())));
    if (round_up) q += 1;
  }
  double mant = mpz_get_d(q.get_mpz_t());  // at most 54 bits: exact
  if (exp2 > 2000) return std::nullopt;
  // The clamp keeps the exponent within int; at -2200 a mantissa of at most 54 bits already gives
  // zero.
  double res = std::ldexp(mant, static_cast<int>(exp2 < -2200 ? -2200 : exp2));
  if (std::isinf(res)) return std::nullopt;
  return neg ? -res : res;
}

}  // namespace tarnel
