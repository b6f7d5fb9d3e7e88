// While every plain key of a table equals its position, lookups go straight to the position.
// Each change must keep that answer equal to a plain first-match scan, and the table must fall
// back to its index the moment the keys stop matching their positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/table.h"
#include "support/table_checks.h"

namespace tarnel {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The reference: the entry list alone, every lookup a scan for the first equal key.
struct Model {
  std::vector<TableEntry> entries;

  long find(const Value& key) const {
    for (size_t i = 0; i < entries.size(); ++i)
      if (!entries[i].key.is_method() && values_equal(entries[i].key, key)) return long(i);
    return -1;
  }
  long find_method(const std::string& name) const {
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].key.is_method() && *entries[i].key.as_method()->name == name) return long(i);
    return -1;
  }
  void set(const Value& key, Value v) {
    const long p = find(key);
    if (p >= 0)
      entries[size_t(p)].value = std::move(v);
    else
      entries.push_back(TableEntry{key, std::move(v)});
  }
  void add(Value v) { entries.push_back(TableEntry{Value(int64_t(entries.size())), std::move(v)}); }
  void set_method(const std::string& name, Value v) {
    const long p = find_method(name);
    if (p >= 0)
      entries[size_t(p)].value = std::move(v);
    else
      entries.push_back(TableEntry{Value(make_shared_ref<Method>(make_text(name))), std::move(v)});
  }
  std::optional<Value> remove(const Value& key) {
    const long p = find(key);
    if (p < 0) return std::nullopt;
    Value v = entries[size_t(p)].value;
    entries.erase(entries.begin() + p);
    return v;
  }
  bool dense() const {
    for (size_t i = 0; i < entries.size(); ++i) {
      const Value& k = entries[i].key;
      if (!k.is_method() && !(k.is_number() && values_equal(k, Value(int64_t(i))))) return false;
    }
    return true;
  }
};

using test::position;
using test::same_key;

::testing::AssertionResult same_entries(const Table& t, const Model& m) {
  if (t.table.size() != m.entries.size())
    return ::testing::AssertionFailure()
           << "size " << t.table.size() << " against " << m.entries.size();
  for (size_t i = 0; i < m.entries.size(); ++i) {
    if (!same_key(t.table[i].key, m.entries[i].key) ||
        !values_equal(t.table[i].value, m.entries[i].value))
      return ::testing::AssertionFailure() << "entry " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

Integer big_integer() { return Integer::from_double(std::ldexp(1.0, 70)); }

TEST(TableArray, AgreesWithAScanUnderRandomChanges) {
  std::mt19937 rng(20240611);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  size_t dense_steps = 0, indexed_dense_steps = 0;
  const int kCalm[] = {1, 20, 60, 200};
  for (int round = 0; round < 40; ++round) {
    Table t;
    Model m;
    // Mostly keys at or around the end of the list, where dense tables are made and broken.
    auto random_key = [&]() -> Value {
      const int n = int(m.entries.size());
      const int near = std::max(0, n - 2 + pick(4));
      switch (pick(16)) {
        case 0:
          return Value(double(near));
        case 1:
          return Value(double(pick(n + 1)) + 0.5);
        case 2:
          return Value(-0.0);
        case 3:
          return Value(kNaN);
        case 4:
          return pick(2) ? Value(big_integer()) : Value(std::ldexp(1.0, 70));
        case 5:
          return Value::text(std::to_string(pick(n + 1)));
        case 6:
          return Value(int64_t(-1 - pick(3)));
        case 7:
          return Value(std::numeric_limits<double>::infinity());
        case 8:
        case 9:
        case 10:
          return Value(int64_t(near));
        default:
          return Value(int64_t(pick(n + 2)));
      }
    };
    auto random_name = [&] { return "m" + std::to_string(pick(6)); };
    // Rounds differ in how rare breaking changes are, so some tables stay dense and grow big.
    const int calm = kCalm[round % 4];
    for (int step = 0; step < 1500; ++step) {
      const Value v(int64_t(round * 100000 + step));
      const int op = pick(14);
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + " op " +
                   std::to_string(op));
      const bool rare = pick(calm) == 0;
      switch (op) {
        case 0:
        case 1:
          t.add(v);
          m.add(v);
          break;
        case 2:
        case 3: {
          Value key = rare ? random_key() : Value(int64_t(pick(int(m.entries.size()) + 1)));
          t.set(key, v);
          m.set(key, v);
          break;
        }
        case 4: {
          // Taking from the end keeps density; elsewhere only now and then.
          const int n = int(m.entries.size());
          Value key = rare ? random_key() : Value(int64_t(n - 1));
          std::optional<Value> got = t.remove(key);
          std::optional<Value> want = m.remove(key);
          ASSERT_EQ(got.has_value(), want.has_value()) << display(key);
          if (want) {
            ASSERT_TRUE(values_equal(*got, *want));
          }
          break;
        }
        case 5:
          if (rare || pick(4) == 0) {
            const std::string name = random_name();
            t.setMethod(name, v);
            m.set_method(name, v);
          }
          break;
        case 6: {
          // Built-ins append to the entry list directly.
          Value key = rare ? random_key() : Value(int64_t(m.entries.size()));
          t.table.push_back(TableEntry{key, v});
          m.entries.push_back(TableEntry{key, v});
          break;
        }
        case 7:
          if (!m.entries.empty() && (rare || pick(3) == 0)) {
            const size_t p = rare ? size_t(pick(int(m.entries.size()))) : m.entries.size() - 1;
            t.table.erase(t.table.begin() + long(p));
            m.entries.erase(m.entries.begin() + long(p));
          }
          break;
        case 8:
          if (pick(30) == 0) {
            t.table.clear();
            m.entries.clear();
          }
          break;
        default:
          break;
      }
      ASSERT_TRUE(same_entries(t, m));
      // The list may be dense without being known to be; never the other way round.
      if (t.table.dense()) {
        ASSERT_TRUE(m.dense());
        ++dense_steps;
        indexed_dense_steps += t.table.size() >= 9;
      }
      for (int probe = 0; probe < 4; ++probe) {
        Value key = probe < 2 ? Value(int64_t(pick(int(m.entries.size()) + 2))) : random_key();
        ASSERT_EQ(position(t, t.get(key)), m.find(key)) << display(key);
        const std::string name = random_name();
        ASSERT_EQ(position(t, t.getMethod(name)), m.find_method(name)) << name;
      }
    }
  }
  // Both the direct path and the index must have been exercised.
  EXPECT_GT(dense_steps, 5000u);
  EXPECT_GT(indexed_dense_steps, 2000u);
}

// Builds a dense table of n entries (keys 0 to n-1), with a member first when asked.
Table dense_table(int n, bool member_first) {
  Table t;
  if (member_first) t.setMethod("m", Value::text("member"));
  while (int(t.table.size()) < n) t.add(Value(int64_t(t.table.size() * 10)));
  return t;
}

// Each case runs on a table small enough to be scanned and on one large enough for an index.
class TableArrayCases : public ::testing::TestWithParam<int> {};

TEST_P(TableArrayCases, NumbersOfEitherKindAndNothingElseFindPositions) {
  const int n = GetParam();
  Table t = dense_table(n, false);
  ASSERT_TRUE(t.table.dense());
  struct Case {
    Value key;
    long expected;
  } cases[] = {
      {Value(int64_t(2)), 2},
      {Value(2.0), 2},
      {Value(-0.0), 0},
      {Value(2.5), -1},
      {Value(int64_t(-1)), -1},
      {Value(double(n)), -1},
      {Value(kNaN), -1},
      {Value(std::numeric_limits<double>::infinity()), -1},
      {Value(big_integer()), -1},
      {Value::text("2"), -1},
      {Value(), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(position(t, t.get(c.key)), c.expected) << display(c.key);
  // A decimal replaces the entry of the integer it equals; appended at the end it keeps the
  // list dense and is found by the integer.
  t.set(Value(3.0), Value::text("three"));
  EXPECT_EQ(t.table[3].value.as_str(), "three");
  EXPECT_TRUE(t.table[3].key.is_int());
  t.set(Value(double(n)), Value::text("end"));
  EXPECT_TRUE(t.table.dense());
  EXPECT_EQ(t.get(Value(int64_t(n)))->as_str(), "end");
}

TEST_P(TableArrayCases, KeysThatAreNoPositionBreakDensityAndStayFindable) {
  const int n = GetParam();
  const Value breakers[] = {Value(kNaN),           Value(big_integer()), Value::text("2"),
                            Value(int64_t(n + 1)), Value(2.5),           Value(int64_t(-1))};
  for (const Value& key : breakers) {
    Table t = dense_table(n, false);
    t.set(key, Value::text("odd"));
    EXPECT_FALSE(t.table.dense()) << display(key);
    ASSERT_EQ(t.table.size(), size_t(n + 1));
    // NaN equals nothing, not even itself; every other key finds its entry.
    EXPECT_EQ(position(t, t.get(key)), std::isnan(key.is_dec() ? key.as_dec() : 0) ? -1 : n)
        << display(key);
    EXPECT_EQ(position(t, t.get(Value(int64_t(2)))), 2) << display(key);
    t.add(Value::text("after"));
    EXPECT_EQ(position(t, t.get(Value(int64_t(n + 1)))),
              key.is_int() && key.as_int() == n + 1 ? n : n + 1)
        << display(key);
  }
  // A big integer is found by the decimal it equals.
  Table t = dense_table(n, false);
  t.set(Value(big_integer()), Value::text("big"));
  EXPECT_EQ(t.get(Value(std::ldexp(1.0, 70)))->as_str(), "big");
}

TEST_P(TableArrayCases, MembersAmongDenseEntries) {
  const int n = GetParam();
  // add counts the member, so the plain entries still stand at their keys.
  Table t = dense_table(n, true);
  ASSERT_TRUE(t.table.dense());
  EXPECT_EQ(t.get(Value(int64_t(0))), nullptr);  // position 0 holds the member
  EXPECT_EQ(position(t, t.get(Value(int64_t(1)))), 1);
  EXPECT_EQ(t.getMethod("m")->as_str(), "member");
  EXPECT_EQ(t.getMethod("n"), nullptr);
  t.setMethod("n", Value::text("second"));
  EXPECT_TRUE(t.table.dense());
  EXPECT_EQ(position(t, t.getMethod("n")), n);
  EXPECT_EQ(t.get(Value(int64_t(n))), nullptr);
  // Setting the position a member holds appends a plain entry elsewhere.
  t.set(Value(int64_t(0)), Value::text("zero"));
  EXPECT_FALSE(t.table.dense());
  EXPECT_EQ(position(t, t.get(Value(int64_t(0)))), n + 1);
  EXPECT_EQ(position(t, t.getMethod("m")), 0);

  // Removing a member from the front moves every plain entry off its key.
  Table u = dense_table(n, true);
  u.table.erase(u.table.begin());
  EXPECT_FALSE(u.table.dense());
  EXPECT_EQ(position(u, u.get(Value(int64_t(1)))), 0);
  EXPECT_EQ(u.getMethod("m"), nullptr);
  // A member at the end may go without harm.
  Table w = dense_table(n, false);
  w.setMethod("m", Value::text("member"));
  w.table.erase(w.table.end() - 1);
  EXPECT_TRUE(w.table.dense());
  EXPECT_EQ(w.getMethod("m"), nullptr);
}

TEST_P(TableArrayCases, RemovingTheLastEntryKeepsDensity) {
  const int n = GetParam();
  Table t = dense_table(n, true);
  // A member behind the last plain entry moves down a place; members may stand anywhere.
  t.setMethod("late", Value::text("late"));
  ASSERT_TRUE(t.remove(Value(int64_t(n - 1))));
  EXPECT_TRUE(t.table.dense());
  EXPECT_EQ(position(t, t.getMethod("late")), n - 1);
  EXPECT_EQ(t.get(Value(int64_t(n - 1))), nullptr);
  Table u = dense_table(n, true);
  for (int i = n - 1; i >= n / 2; --i) {
    std::optional<Value> v = u.remove(Value(int64_t(i)));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->as_int(), Integer(int64_t(i * 10)));
    EXPECT_TRUE(u.table.dense());
    EXPECT_EQ(u.get(Value(int64_t(i))), nullptr);
    EXPECT_EQ(u.getMethod("m")->as_str(), "member");
  }
  u.add(Value::text("again"));
  EXPECT_EQ(u.get(Value(int64_t(n / 2)))->as_str(), "again");
  EXPECT_FALSE(u.remove(Value(int64_t(n + 5))));
}

TEST_P(TableArrayCases, RemovingFromTheMiddleThenAppending) {
  const int n = GetParam();
  Table t = dense_table(n, false);
  ASSERT_TRUE(t.remove(Value(int64_t(1))));
  EXPECT_FALSE(t.table.dense());
  EXPECT_EQ(t.get(Value(int64_t(1))), nullptr);
  EXPECT_EQ(position(t, t.get(Value(int64_t(2)))), 1);
  // add appends under the count, n - 1, which the entry before it already holds.
  t.add(Value::text("new"));
  EXPECT_EQ(position(t, t.get(Value(int64_t(n - 1)))), n - 2);
  t.set(Value(int64_t(1)), Value::text("one"));
  EXPECT_EQ(position(t, t.get(Value(int64_t(1)))), n);
  // Emptied, the list counts as dense again.
  t.table.clear();
  EXPECT_TRUE(t.table.dense());
  t.add(Value::text("first"));
  EXPECT_EQ(t.get(Value(int64_t(0)))->as_str(), "first");
}

INSTANTIATE_TEST_SUITE_P(SmallAndLarge, TableArrayCases, ::testing::Values(5, 40));

}  // namespace
}  // namespace tarnel
