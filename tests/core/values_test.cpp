/*
 * Checks how values print, compare and are stored: decimal text, integers that outgrow 64 bits,
 * and the two containers, Table and VarTable. Each test builds its own values and shares no state
 * with the others, so they can run in any order. The table tests compare display's text as well as
 * single lookups, which pins entry order and quoting along with the contents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/failures.h"
#include "base/integer.h"
#include "base/value.h"
#include "core/display.h"
#include "core/table.h"
#include "core/vartable.h"

namespace tarnel {
namespace {

// Plain digits are used from 0.0001 up to below 1e16, and an exponent of at least two digits
// outside that range. A negative zero keeps its sign, while a NaN prints the same whatever its
// sign bit.
TEST(NumberText, DecimalsUseShortestRoundTripLayout) {
  struct Case {
    double d;
    const char* text;
  } cases[] = {
      {2.0, "2.0"},
      {0.5, "0.5"},
      {0.0001, "0.0001"},
      {1e-5, "1e-05"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1e15, "1000000000000000.0"},
      {1.5e-7, "1.5e-07"},
      {-0.0, "-0.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {-2.5, "-2.5"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
      {-std::nan(""), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_double(c.d), c.text) << c.text;
}

TEST(Integer, PromotesToBigAndBackExactly) {
  Integer a = *Integer::parse("123456789012345678901234567890");
  Integer b = *Integer::parse("987654321098765432109876543210");
  EXPECT_EQ((a * b).to_string(), "121932631137021795226185032733622923332237463801111263526900");
  // One past INT64_MAX needs the big form, and subtracting one must bring the result back to the
  // small form.
  Integer big = Integer(INT64_MAX) + Integer(1);
  EXPECT_FALSE(big.is_small());
  EXPECT_TRUE((big - Integer(1)).is_small());
  EXPECT_EQ((-Integer(INT64_MIN)).to_string(), "9223372036854775808");
}

TEST(Integer, ComparesExactlyWithDoubles) {
  // 2^53 + 1 has no exact double: converting the integer first would round it to 2^53 and report
  // equality instead of 1.
  Integer two53p1 = Integer((int64_t(1) << 53) + 1);
  EXPECT_EQ(two53p1.compare_double(9007199254740992.0), 1);
  // 10^400 lies beyond every finite double yet below infinity, so it has an order against both but
  // no double value of its own.
  Integer huge = *Integer::parse("1" + std::string(400, '0'));
  EXPECT_EQ(huge.compare_double(std::numeric_limits<double>::infinity()), -1);
  EXPECT_EQ(huge.compare_double(1e308), 1);
  EXPECT_FALSE(huge.to_double().has_value());
  EXPECT_FALSE(Integer(1).compare_double(std::nan("")).has_value());
}

TEST(Integer, TrueDivisionRoundsOnce) {
  EXPECT_EQ(*Integer::true_divide(Integer(1), Integer(3)), 1.0 / 3.0);
  // The exact quotient is 1 + 1e-31, far closer to 1.0 than to the next double.
  Integer n = *Integer::parse("10000000000000000000000000000001");
  Integer d = *Integer::parse("10000000000000000000000000000000");
  EXPECT_EQ(*Integer::true_divide(n, d), 1.0);
  EXPECT_EQ(*Integer::true_divide(Integer(-7), Integer(2)), -3.5);
  // A quotient too large for a double gives no value, while one too small gives 0.0.
  Integer h = *Integer::parse("1" + std::string(400, '0'));
  EXPECT_FALSE(Integer::true_divide(h, Integer(1)).has_value());
  EXPECT_EQ(*Integer::true_divide(Integer(1), h), 0.0);
}

TEST(Table, KeysCompareByLanguageEquality) {
  Table t;
  t.set(Value(1.0), Value(int64_t(5)));
  // 1 equals the stored 1.0, so the value is replaced but the entry keeps its first key, a
  // decimal.
  t.set(Value(int64_t(1)), Value(int64_t(6)));
  ASSERT_EQ(t.table.size(), 1u);
  EXPECT_TRUE(t.table[0].key.is_dec());
  t.set(Value::text("1"), Value(int64_t(7)));
  EXPECT_EQ(t.table.size(), 2u);
  // Member names and text keys are separate: both entries called x live side by side.
  t.setMethod("x", Value(int64_t(1)));
  t.set(Value::text("x"), Value(int64_t(2)));
  EXPECT_EQ(t.get(Value::text("x"))->as_int().small(), 2);
  EXPECT_EQ(t.getMethod("x")->as_int().small(), 1);
  EXPECT_EQ(display(Value(std::make_shared<Table>(t))), "{1.0 = 6, '1' = 7, x = 1, 'x' = 2}");
}

TEST(Table, AddRemoveAndQuotedDisplay) {
  auto t = make_table();
  t->add(Value::text("it's"));
  t->add(Value::text("a\\b\n"));
  t->add(Value(int64_t(3)));
  EXPECT_EQ(t->remove(Value(1.0))->as_str(), "a\\b\n");
  // add takes the entry count as key: entries 0 and 2 remain, so the new key is 2 again, and get
  // answers with the earlier one.
  t->add(Value(int64_t(4)));
  EXPECT_EQ(display(Value(t)), "{0 = 'it\\'s', 2 = 3, 2 = 4}");
  EXPECT_EQ(t->get(Value(int64_t(2)))->as_int().small(), 3);
  EXPECT_FALSE(t->remove(Value(int64_t(9))).has_value());
}

TEST(Table, SelfContainingDisplayIsAHostFailure) {
  auto t = make_table();
  t->add(Value(t));
  EXPECT_THROW(display(Value(t)), HostFailure);
}

TEST(Table, AMillionDeepNestingIsFreedWithoutRecursion) {
  auto root = make_table();
  // A plain pointer is enough, since each table is kept alive by the entry in its parent.
  Table* inner = root.get();
  for (int i = 0; i < 1000000; ++i) {
    auto t = make_table();
    inner->add(Value(t));
    inner = t.get();
  }
  root.reset();  // must not overflow the stack
  SUCCEED();
}

TEST(VarTable, KeepsFirstBindingOrderAndCopiesShallowly) {
  VarTable v;
  for (int i = 0; i < 40; ++i) v.set("n" + std::to_string(i), Value(int64_t(i)));
  // Rebinding n3 changes the value in place, so it stays at position 3.
  v.set("n3", Value(int64_t(99)));
  EXPECT_EQ(v.vars()[3].value.as_int().small(), 99);
  auto shared = make_table();
  v.set("t", Value(shared));
  VarTable c = v.copy();
  c.set("n0", Value(int64_t(-1)));
  c.set("fresh", Value(int64_t(1)));
  EXPECT_EQ(v.get("n0")->as_int().small(), 0);
  EXPECT_EQ(v.get("fresh"), nullptr);
  EXPECT_EQ(c.get("t")->as_table(), shared);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(c.get("n" + std::to_string(i)) != nullptr, true);
}

}  // namespace
}  // namespace tarnel
