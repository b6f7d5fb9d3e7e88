// Integers of any size: small ones in a machine word, the rest in GMP, exact both ways.
#include "base/integer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tarnel {
namespace {

TEST(Integer, PromotesToBigAndBackExactly) {
  Integer a = *Integer::parse("123456789012345678901234567890");
  Integer b = *Integer::parse("987654321098765432109876543210");
  EXPECT_EQ((a * b).to_string(), "121932631137021795226185032733622923332237463801111263526900");
  // INT64_MAX + 1 is 2^63, the first value past the machine word; taking 1 away must bring the
  // result back to the small form.
  Integer big = Integer(INT64_MAX) + Integer(1);
  EXPECT_FALSE(big.is_small());
  EXPECT_TRUE((big - Integer(1)).is_small());
  // Negating INT64_MIN also gives 2^63, which would overflow in the word itself.
  EXPECT_EQ((-Integer(INT64_MIN)).to_string(), "9223372036854775808");
}

TEST(Integer, ComparesExactlyWithDoubles) {
  // 2^53 + 1 has no double of its own: converted first, it would round to 2^53 and compare equal
  // instead of greater.
  Integer two53p1 = Integer((int64_t(1) << 53) + 1);
  EXPECT_EQ(two53p1.compare_double(9007199254740992.0), 1);
  // 10^400 is past the largest double, about 1.8e308, yet still below infinity.
  Integer huge = *Integer::parse("1" + std::string(400, '0'));
  EXPECT_EQ(huge.compare_double(std::numeric_limits<double>::infinity()), -1);
  EXPECT_EQ(huge.compare_double(1e308), 1);
  EXPECT_FALSE(huge.to_double().has_value());
  // NaN has no order, so there is no result.
  EXPECT_FALSE(Integer(1).compare_double(std::nan("")).has_value());
}

TEST(Integer, TrueDivisionRoundsOnce) {
  EXPECT_EQ(*Integer::true_divide(Integer(1), Integer(3)), 1.0 / 3.0);
  Integer n = *Integer::parse("10000000000000000000000000000001");
  Integer d = *Integer::parse("10000000000000000000000000000000");
  // The quotient exceeds 1 by about 1e-31, far less than the gap between doubles there, so it
  // rounds to 1.0.
  EXPECT_EQ(*Integer::true_divide(n, d), 1.0);
  EXPECT_EQ(*Integer::true_divide(Integer(-7), Integer(2)), -3.5);
  Integer h = *Integer::parse("1" + std::string(400, '0'));
  // Too large a quotient gives no value, while one too small gives 0.0, though the divisor itself
  // fits no double.
  EXPECT_FALSE(Integer::true_divide(h, Integer(1)).has_value());
  EXPECT_EQ(*Integer::true_divide(Integer(1), h), 0.0);
}

}  // namespace
}  // namespace tarnel
