// The text form of decimals, which display texts and the expression text share.
#include "base/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnel {
namespace {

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

// A text's count decides whether text_in_place may change its string, so every copy, move and
// drop of it, bare or inside a Value, has to be counted exactly.
TEST(TextOwnership, CountsFollowCopiesMovesAndDrops) {
  Text a = make_text(std::string_view("abc"));
  EXPECT_EQ(a.use_count(), 1u);
  ASSERT_NE(text_in_place(a), nullptr);
  text_in_place(a)->append("d");
  EXPECT_EQ(*a, "abcd");
  {
    Text b = a;
    EXPECT_EQ(a.use_count(), 2u);
    EXPECT_EQ(text_in_place(a), nullptr);
    EXPECT_EQ(text_in_place(b), nullptr);
    EXPECT_TRUE(a == b);
    Text c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(a.use_count(), 2u);
    c = c;  // NOLINT: assigning a text to itself keeps its one count
    EXPECT_EQ(a.use_count(), 2u);
  }
  EXPECT_EQ(a.use_count(), 1u);
  {
    Value v(a);
    Value w = v;
    EXPECT_EQ(a.use_count(), 3u);
    Value moved = std::move(w);
    EXPECT_EQ(a.use_count(), 3u);
    w = moved;
    EXPECT_EQ(a.use_count(), 4u);
    v = Value(int64_t(1));
    EXPECT_EQ(a.use_count(), 3u);
    EXPECT_EQ(&moved.as_str(), a.get());
  }
  EXPECT_EQ(a.use_count(), 1u);
  Text other = make_text("abcd");
  EXPECT_FALSE(a == other);  // equal characters, another text
  a = other;
  EXPECT_EQ(other.use_count(), 2u);
  a.reset();
  EXPECT_FALSE(a);
  EXPECT_EQ(other.use_count(), 1u);
}

// Numbers and texts as the value's words hold them: machine integers, decimals and nothing
// inline; big integers and texts behind a count, which every copy, move and drop must keep.
TEST(ValueCopies, EveryKindSurvivesCopiesMovesAndItsSourceGoing) {
  const std::string big = "-123456789012345678901234567890";
  struct Case {
    const char* name;
    Value (*make)(const std::string& big);
  } cases[] = {
      {"nothing", [](const std::string&) { return Value(); }},
      {"zero", [](const std::string&) { return Value(int64_t(0)); }},
      {"lowest word", [](const std::string&) { return Value(INT64_MIN); }},
      {"highest word", [](const std::string&) { return Value(INT64_MAX); }},
      {"big", [](const std::string& b) { return Value(*Integer::parse(b)); }},
      {"word past a big one", [](const std::string&) { return Value(Integer(INT64_MAX) + 1 - 1); }},
      {"decimal", [](const std::string&) { return Value(-0.5); }},
      {"text", [](const std::string&) { return Value::text("abc"); }},
      {"empty text", [](const std::string&) { return Value::text(""); }},
  };
  auto same = [](const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    if (a.is_none()) return true;
    if (a.is_str()) return a.as_str() == b.as_str();
    return format_number(a) == format_number(b);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value want = c.make(big);
    Value a = c.make(big);
    Value b = a;
    a = Value(int64_t(7));
    EXPECT_TRUE(same(b, want));
    b = b;  // NOLINT: a value assigned to itself
    EXPECT_TRUE(same(b, want));
    Value moved = std::move(b);
    EXPECT_TRUE(b.is_none());
    EXPECT_TRUE(same(moved, want));
    Value over = Value::text("overwritten");
    over = moved;
    moved = Value(1.5);
    EXPECT_TRUE(same(over, want));
    Value plain(int64_t(3));
    plain = std::move(over);
    EXPECT_TRUE(same(plain, want));
    EXPECT_TRUE(over.is_none());
    // The short read of a machine integer agrees with the general one, whatever the kind.
    int64_t word = 0;
    const bool in_word = want.is_int() && want.as_int().is_small();
    EXPECT_EQ(plain.small_int(word), in_word);
    if (in_word) {
      EXPECT_EQ(word, want.as_int().small());
    }
    if (want.is_int()) {
      Integer held = plain.as_int();
      plain = Value();
      EXPECT_EQ(held.to_string(), want.as_int().to_string());
      EXPECT_EQ(held.is_small(), want.as_int().is_small());
    }
  }
}

}  // namespace
}  // namespace tarnel
