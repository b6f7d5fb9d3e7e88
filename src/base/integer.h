// Unbounded integers: a machine word while the value fits, GMP beyond.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ref.h"

namespace tarnel {

class Value;

// The digits of an integer beyond a machine word, shared by the copies of it.
struct BigDigits : RefCounted {
  explicit BigDigits(const mpz_class& v) : value(v) {}
  explicit BigDigits(mpz_class&& v) : value(std::move(v)) {}
  mpz_class value;
};

class Integer {
 public:
  Integer() = default;
  Integer(int64_t v) : small_(v) {}  // NOLINT: numbers convert freely
  explicit Integer(const mpz_class& v);
  explicit Integer(mpz_class&& v);

  // Decimal digits with an optional leading '-'; nullopt for anything else.
  static std::optional<Integer> parse(std::string_view digits);
  // The integer part of a finite double (truncated toward zero).
  static Integer from_double(double d);

  bool is_small() const { return !big_; }
  int64_t small() const { return small_; }  // only when is_small()
  const mpz_class& big() const { return big_->value; }
  mpz_class to_mpz() const;

  int sign() const { return big_ ? big_sign() : (small_ > 0) - (small_ < 0); }
  bool is_zero() const { return !big_ && small_ == 0; }
  bool fits_int64() const { return !big_; }
  // The value as a double, or nullopt when it is too large for one (overflow).
  std::optional<double> to_double() const;
  std::string to_string() const;

  // Machine words while the result fits, here in line; GMP beyond.
  friend Integer operator+(const Integer& a, const Integer& b) {
    int64_t r;
    if (a.is_small() && b.is_small() && !__builtin_add_overflow(a.small_, b.small_, &r))
      return Integer(r);
    return big_sum(a, b);
  }
  friend Integer operator-(const Integer& a, const Integer& b) {
    int64_t r;
    if (a.is_small() && b.is_small() && !__builtin_sub_overflow(a.small_, b.small_, &r))
      return Integer(r);
    return big_difference(a, b);
  }
  friend Integer operator*(const Integer& a, const Integer& b) {
    int64_t r;
    if (a.is_small() && b.is_small() && !__builtin_mul_overflow(a.small_, b.small_, &r))
      return Integer(r);
    return big_product(a, b);
  }
  Integer operator-() const {
    if (!big_ && small_ != INT64_MIN) return Integer(-small_);
    return big_negation();
  }
  // Floor division and modulo (the sign of the divisor); b must not be zero.
  friend Integer floordiv(const Integer& a, const Integer& b);
  friend Integer floormod(const Integer& a, const Integer& b);

  friend int compare(const Integer& a, const Integer& b) {
    if (a.is_small() && b.is_small()) return (a.small_ > b.small_) - (a.small_ < b.small_);
    return big_compare(a, b);
  }
  friend bool operator==(const Integer& a, const Integer& b) { return compare(a, b) == 0; }
  friend bool operator<(const Integer& a, const Integer& b) { return compare(a, b) < 0; }

  // Exact comparison with a double: -1, 0, 1; nullopt when d is NaN.
  std::optional<int> compare_double(double d) const;
  // a / b rounded once to the nearest double; nullopt on overflow. b must not be zero.
  static std::optional<double> true_divide(const Integer& a, const Integer& b);

 private:
  friend class Value;  // which holds the digits of a big integer without the word beside them
  static Integer big_sum(const Integer& a, const Integer& b);
  static Integer big_difference(const Integer& a, const Integer& b);
  static Integer big_product(const Integer& a, const Integer& b);
  Integer big_negation() const;
  static int big_compare(const Integer& a, const Integer& b);
  int big_sign() const;
  int64_t small_ = 0;
  Ref<const BigDigits> big_;
};

}  // namespace tarnel
