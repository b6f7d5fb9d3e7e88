#include "base/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tarnel {
namespace {

TEST(Utf8, DecodesValidSequencesAndTakesOneByteOfAnyOther) {
  struct Case {
    std::string bytes;
    char32_t value;
    size_t length;
    bool valid;
  } cases[] = {
      {"a", U'a', 1, true},
      {"\xc3\xa9", U'\u00e9', 2, true},
      {"\xe2\x82\xac", U'\u20ac', 3, true},
      {"\xf0\x9f\x98\x80", U'\U0001f600', 4, true},
      {"\xf4\x8f\xbf\xbf", U'\U0010ffff', 4, true},
      {"\x80", U'\ufffd', 1, false},              // a lone continuation byte
      {"\xe2\x82", U'\ufffd', 1, false},          // cut short
      {"\xe2\x82x", U'\ufffd', 1, false},         // continuation missing
      {"\xc0\xaf", U'\ufffd', 1, false},          // overlong
      {"\xed\xa0\x80", U'\ufffd', 1, false},      // a surrogate
      {"\xf4\x90\x80\x80", U'\ufffd', 1, false},  // above U+10FFFF
      {"\xff", U'\ufffd', 1, false},
  };
  for (const Case& c : cases) {
    const CodePoint cp = decode_utf8(c.bytes, 0);
    EXPECT_EQ(cp.value, c.value) << c.bytes;
    EXPECT_EQ(cp.length, c.length) << c.bytes;
    EXPECT_EQ(cp.valid, c.valid) << c.bytes;
    EXPECT_EQ(utf8_length_at(c.bytes, 0), c.length) << c.bytes;
    if (c.valid) {
      std::string encoded;
      append_utf8(encoded, c.value);
      EXPECT_EQ(encoded, c.bytes);
    }
  }
}

TEST(Utf8, CountingAndOffsetsStepAlike) {
  const std::string s = "h\xc3\xa9\xe2\x82\xac\xe2\x82x";  // h é € then a cut-off sequence, x
  ASSERT_EQ(count_code_points(s), 6u);
  const size_t offsets[] = {0, 1, 3, 6, 7, 8, 9};
  for (size_t i = 0; i < std::size(offsets); ++i) EXPECT_EQ(code_point_offset(s, i), offsets[i]);
  EXPECT_EQ(code_point_offset(s, 100), s.size());
  EXPECT_EQ(count_code_points(""), 0u);
}

// The count and the offsets skip runs of ASCII a word at a time; they must agree with the walk
// by code point on any bytes, ASCII runs of every length around sequences valid, cut short or
// stray.
TEST(Utf8, CountingAndOffsetsAgreeWithTheWalkByCodePoint) {
  const std::string pieces[] = {
      "a",    "abcdefgh", "0123456", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
      "\x80", "\xe2\x82", "\xff",    "\xc0\xaf"};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    for (size_t n = rng() % 12; n > 0; --n) s += pieces[rng() % std::size(pieces)];
    size_t walked = 0;
    for (size_t i = 0; i < s.size(); i += utf8_length_at(s, i)) {
      ASSERT_EQ(code_point_offset(s, walked), i) << s << " at " << walked;
      ++walked;
    }
    ASSERT_EQ(count_code_points(s), walked) << s;
    for (size_t beyond = walked; beyond < walked + 10; ++beyond)
      ASSERT_EQ(code_point_offset(s, beyond), s.size()) << s;
  }
}

// One sequence, valid, cut short or stray, at every place of ASCII runs around the sizes of
// the steps the count takes over ASCII: it is counted as the walk counts it.
TEST(Utf8, CountingSeesOneSequenceAtEveryPlace) {
  for (const std::string piece : {"\xff", "\x80", "\xc3\xa9", "\xe2\x82"}) {
    for (size_t before = 0; before <= 40; ++before) {
      for (size_t after = 0; after <= 20; ++after) {
        const std::string s = std::string(before, 'a') + piece + std::string(after, 'b');
        size_t walked = 0;
        for (size_t i = 0; i < s.size(); i += utf8_length_at(s, i)) ++walked;
        ASSERT_EQ(count_code_points(s), walked) << before << " " << after;
      }
    }
  }
}

}  // namespace
}  // namespace tarnel
