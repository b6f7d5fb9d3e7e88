/*
 * Calls the math built-ins by name with hand-made argument tokens and checks the value, whether it
 * is an integer or a decimal, and the line it is reported at. Three outcomes are kept apart: a
 * result token, a script error with a message and a position, and a HostFailure thrown out of the
 * call. Arguments carry line numbers of their own, mostly 1 for the first and 2 for the second, so
 * the reported line tells whose position was used. kCallLine marks the call itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "base/failures.h"
#include "builtins/modules.h"
#include "core/display.h"
#include "support/call.h"

namespace tarnel {
namespace {

using namespace tarnel::test;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// The parse result is dereferenced at once, so digits has to be the text of a whole number.
Integer big(const std::string& digits) { return *Integer::parse(digits); }
// Built from text, 1 and then n zeros, so powers past the range of a double, about 1.8e308, stay
// exact.
Integer ten_to(int n) { return big("1" + std::string(static_cast<size_t>(n), '0')); }

TEST(MathModule, MainPathsGiveTheRightValueAndKind) {
  struct Case {
    const char* member;
    std::vector<Token> args;
    // Null where only the kind is checked, as for floor of 10^400, whose text would have 401
    // digits.
    const char* shown;
    bool decimal;
  } cases[] = {
      {"abs", {num(-5, 1)}, "5", false},
      {"abs", {dec(-2.5, 1)}, "2.5", true},
      {"abs", {num(-ten_to(30), 1)}, "1000000000000000000000000000000", false},
      {"acos", {num(1, 1)}, "0.0", true},
      {"asin", {num(1, 1)}, "1.5707963267948966", true},
      {"atan", {dec(kInf, 1)}, "1.5707963267948966", true},
      {"atan2", {num(1, 1), num(1, 2)}, "0.7853981633974483", true},
      {"atan2", {dec(0.0, 1), dec(-0.0, 2)}, "3.141592653589793", true},
      {"ceil", {dec(-2.5, 1)}, "-2", false},
      {"ceil", {num(7, 1)}, "7", false},
      {"cos", {num(0, 1)}, "1.0", true},
      {"cosh", {num(0, 1)}, "1.0", true},
      {"deg", {dec(3.141592653589793, 1)}, "180.0", true},
      {"deg", {dec(1e308, 1)}, "inf", true},
      {"exp", {num(0, 1)}, "1.0", true},
      {"floor", {dec(-2.5, 1)}, "-3", false},
      {"floor", {num(7, 1)}, "7", false},
      {"floor", {num(ten_to(400), 1)}, nullptr, false},
      {"fmod", {num(-7, 1), num(3, 2)}, "-1.0", true},
      {"fmod", {dec(kNaN, 1), num(0, 2)}, "nan", true},
      {"ldexp", {num(1, 1), num(10, 2)}, "1024.0", true},
      {"ldexp", {num(1, 1), num(-ten_to(30), 2)}, "0.0", true},
      {"ldexp", {num(-1, 1), num(-5000, 2)}, "-0.0", true},
      {"ldexp", {dec(kInf, 1), num(ten_to(30), 2)}, "inf", true},
      {"log", {num(1, 1)}, "0.0", true},
      {"log10", {num(1000, 1)}, "3.0", true},
      {"log10", {num(ten_to(300), 1)}, "300.0", true},
      {"rad", {num(180, 1)}, "3.141592653589793", true},
      {"round", {dec(2.5, 1)}, "2", false},
      {"round", {dec(3.5, 1)}, "4", false},
      {"round", {dec(-0.5, 1)}, "0", false},
      {"round", {num(7, 1)}, "7", false},
      {"round", {dec(1e20, 1)}, "100000000000000000000", false},
      {"sin", {}, "0.0", true},
      {"sin", {num(0, 1), num(5, 2)}, "0.0", true},
      {"sinh", {num(0, 1)}, "0.0", true},
      {"sqrt", {num(4, 1)}, "2.0", true},
      {"sqrt", {dec(-0.0, 1)}, "0.0", true},
      {"sqrt", {dec(-kInf, 1)}, "inf", true},
      {"sqrt", {dec(kNaN, 1)}, "nan", true},
      {"acos", {dec(kNaN, 1)}, "nan", true},
      {"tan", {num(0, 1)}, "0.0", true},
      {"tanh", {num(0, 1)}, "0.0", true},
      {"random", {num(3, 1), num(3, 2)}, "3", false},
      {"random", {}, "0", false},
  };
  for (auto& c : cases) {
    const bool no_args = c.args.empty();
    Called r = call("math", c.member, c.args);
    ASSERT_TRUE(r.ok()) << c.member << ": " << r.message();
    EXPECT_EQ(r.token().type, TokType::Num) << c.member;
    EXPECT_EQ(r.token().value.is_dec(), c.decimal) << c.member;
    if (c.shown) {
      EXPECT_EQ(display(r.token().value), c.shown) << c.member;
    }
    // The result takes the position of the first argument, also when there are two. With none to
    // take it from, it sits at the call.
    EXPECT_EQ(r.line(), no_args ? kCallLine : 1) << c.member;
  }
}

TEST(MathModule, HugeDecimalsRoundToExactIntegers) {
  Called r = call("math", "floor", {dec(1e300, 1)});
  ASSERT_TRUE(r.ok());
  // The double nearest to 1e300 is not exactly 10^300, so the result is checked by its digit
  // count, 1 + 300, and against the double itself, not against a written-out text.
  EXPECT_EQ(r.token().value.as_int().to_string().size(), 301u);
  EXPECT_EQ(r.token().value.as_int().compare_double(1e300), 0);
}

TEST(MathModule, LogarithmsOfIntegersBeyondTheDoubleRange) {
  Called ln = call("math", "log", {num(ten_to(400), 1)});
  ASSERT_TRUE(ln.ok()) << ln.message();
  // 10^400 has no double, so the logarithm cannot come from converting the argument first. The
  // expected value is about 921.03, and the tolerance allows for rounding.
  EXPECT_NEAR(ln.token().value.as_dec(), 400 * std::log(10.0), 1e-9);
  Called lg = call("math", "log10", {num(ten_to(400), 1)});
  ASSERT_TRUE(lg.ok()) << lg.message();
  EXPECT_NEAR(lg.token().value.as_dec(), 400.0, 1e-9);
  // Powers of ten past the double range keep their whole logarithm.
  for (int k : {309, 338, 400}) {
    // 10^309 is the first power of ten too large for a double. The comparison below has no
    // tolerance, so a result one rounding step away from 309.0 fails.
    Called p = call("math", "log10", {num(ten_to(k), 1)});
    ASSERT_TRUE(p.ok()) << p.message();
    EXPECT_EQ(p.token().value.as_dec(), double(k)) << k;
  }
}

// frexp(8) is 0.5 * 2^4: a decimal fraction at key 0 and an integer exponent at key 1. modf gives
// two decimals that both carry the sign, so -2.25 splits into -0.25 and -2.0, and negative
// infinity leaves a fraction of -0.0.
TEST(MathModule, FrexpAndModfGiveTheirPairAsATable) {
  struct Case {
    const char* member;
    Token arg;
    const char* shown;
  } cases[] = {
      {"frexp", num(8, 1), "{0 = 0.5, 1 = 4}"},    {"frexp", dec(-3.0, 1), "{0 = -0.75, 1 = 2}"},
      {"frexp", num(0, 1), "{0 = 0.0, 1 = 0}"},    {"frexp", dec(kInf, 1), "{0 = inf, 1 = 0}"},
      {"modf", dec(3.5, 1), "{0 = 0.5, 1 = 3.0}"}, {"modf", dec(-2.25, 1), "{0 = -0.25, 1 = -2.0}"},
      {"modf", num(4, 1), "{0 = 0.0, 1 = 4.0}"},   {"modf", dec(-kInf, 1), "{0 = -0.0, 1 = -inf}"},
  };
  for (auto& c : cases) {
    Called r = call("math", c.member, {c.arg});
    ASSERT_TRUE(r.ok()) << c.member;
    EXPECT_EQ(r.token().type, TokType::Table) << c.member;
    EXPECT_EQ(display(r.token().value), c.shown) << c.member;
    EXPECT_EQ(r.line(), 1);
  }
}

TEST(MathModule, ArgumentAndDomainErrors) {
  struct Case {
    const char* member;
    std::vector<Token> args;
    Refusal want;
  } cases[] = {
      {"asin", {str("a", 1)}, {"operand type for asin must be a number", 1}},
      {"abs", {str("a", 1)}, {"operand type for abs must be a number", 1}},
      {"round", {tab(make_table(), 1)}, {"operand type for round must be a number", 1}},
      {"atan2", {num(1, 1), str("a", 2)}, {"operand type for atan2 must be a number", 1}},
      {"random", {str("1", 1), num(2, 2)}, {"operand type for random must be a number", 1}},
      {"ldexp", {num(1, 1), str("2", 2)}, {"operand type for ldexp must be a number", 1}},
      {"sqrt", {num(-4, 1)}, {"math domain error", 1}},
      {"sqrt", {dec(-4.0, 1)}, {"math domain error", 1}},
      {"asin", {num(2, 1)}, {"math domain error", 1}},
      {"acos", {dec(-kInf, 1)}, {"math domain error", 1}},
      {"log", {num(0, 1)}, {"math domain error", 1}},
      {"log", {}, {"math domain error", kCallLine}},
      {"log10", {num(-ten_to(400), 1)}, {"math domain error", 1}},
      {"log10", {dec(-0.0, 1)}, {"math domain error", 1}},
      {"cos", {dec(kInf, 1)}, {"math domain error", 1}},
      {"tan", {dec(-kInf, 1)}, {"math domain error", 1}},
      {"ceil", {dec(kNaN, 1)}, {"math domain error", 1}},
      {"floor", {dec(kNaN, 1)}, {"math domain error", 1}},
      {"fmod", {num(7, 1), num(0, 2)}, {"math domain error", 1}},
      {"fmod", {dec(kInf, 1), num(2, 2)}, {"math domain error", 1}},
      {"random", {num(5, 1), num(1, 2)}, {"value error", 1}},
      {"random", {dec(1.5, 1), num(6, 2)}, {"value error", 1}},
      {"random", {num(1, 1), dec(6.5, 2)}, {"value error", 1}},
      {"random", {dec(kNaN, 1), num(6, 2)}, {"value error", 1}},
  };
  for (auto& c : cases) expect_refusal(call("math", c.member, c.args), c.want, c.member);
}

// These calls throw instead of returning a Called with an error in it. exp(1000) and ldexp(1,
// 5000) exceed the largest double, 10^400 cannot be turned into one, and an infinity has no
// integer to round to. nan goes two ways: round throws, while ceil and floor report a domain error
// to the script.
TEST(MathModule, HostFailuresAreNotScriptErrors) {
  struct Case {
    const char* member;
    std::vector<Token> args;
  } cases[] = {
      {"exp", {num(1000, 1)}},
      {"cosh", {num(1000, 1)}},
      {"sinh", {num(-1000, 1)}},
      {"ldexp", {num(1, 1), num(5000, 2)}},
      {"ldexp", {num(1, 1), num(ten_to(30), 2)}},
      {"ldexp", {num(1, 1), dec(2.0, 2)}},
      {"ceil", {dec(kInf, 1)}},
      {"floor", {dec(-kInf, 1)}},
      {"round", {dec(kInf, 1)}},
      {"round", {dec(kNaN, 1)}},
      {"random", {dec(-kInf, 1), num(1, 2)}},
      {"random", {num(1, 1), dec(kInf, 2)}},
      {"sin", {num(ten_to(400), 1)}},
      {"sqrt", {num(ten_to(400), 1)}},
      {"atan2", {num(1, 1), num(ten_to(400), 2)}},
  };
  for (auto& c : cases) {
    try {
      call("math", c.member, c.args);
      // Reached only if the call came back, so a missing exception fails the test instead of
      // passing unnoticed.
      ADD_FAILURE() << c.member << " did not fail";
    } catch (const HostFailure& f) {
      // The failure has to name the built-in it came from, for example "math.exp".
      EXPECT_NE(std::string(f.what()).find(std::string("math.") + c.member), std::string::npos)
          << f.what();
    }
  }
}

TEST(MathModule, RandomStaysInItsInclusiveRange) {
  std::set<int64_t> seen;
  for (int i = 0; i < 2000; ++i) {
    Called r = call("math", "random", {num(-5, 1), num(5, 2)});
    ASSERT_TRUE(r.ok());
    int64_t v = r.token().value.as_int().small();
    ASSERT_GE(v, -5);
    ASSERT_LE(v, 5);
    seen.insert(v);
  }
  // From -5 to 5 there are 11 integers with both ends counted. An even generator misses a given
  // one in 2000 draws with a chance of (10/11)^2000, about 10^-83, so a smaller set means a value
  // that cannot be drawn.
  EXPECT_EQ(seen.size(), 11u);

  // Decimals are accepted as bounds when they are whole, and the result is an integer all the
  // same.
  Called whole = call("math", "random", {dec(1.0, 1), dec(6.0, 2)});
  ASSERT_TRUE(whole.ok());
  ASSERT_TRUE(whole.token().value.is_int());
  EXPECT_GE(whole.token().value.as_int().small(), 1);
  EXPECT_LE(whole.token().value.as_int().small(), 6);

  // Bounds beyond a machine word, and a range wider than one.
  Integer low = ten_to(30), high = ten_to(30) + Integer(3);
  std::set<std::string> wide;
  for (int i = 0; i < 200; ++i) {
    Called r = call("math", "random", {num(low, 1), num(high, 2)});
    ASSERT_TRUE(r.ok());
    const Integer& v = r.token().value.as_int();
    ASSERT_FALSE(v < low);
    ASSERT_FALSE(high < v);
    wide.insert(v.to_string());
  }
  // Both ends count here too: 10^30 to 10^30 + 3 holds four integers, and 200 draws are all but
  // certain to meet each.
  EXPECT_EQ(wide.size(), 4u);
  // This range holds 2 * 10^40 + 1 integers, far more than the 2^64 values of one machine word, so
  // a single random word could not reach them all.
  Called huge = call("math", "random", {num(-ten_to(40), 1), num(ten_to(40), 2)});
  ASSERT_TRUE(huge.ok());
  EXPECT_FALSE(huge.token().value.as_int() < -ten_to(40));
  EXPECT_FALSE(ten_to(40) < huge.token().value.as_int());
}

}  // namespace
}  // namespace tarnel
