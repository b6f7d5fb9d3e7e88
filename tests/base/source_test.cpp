/*
 * Feeds small byte strings to source_text and checks the conversion of line ends and the refusal
 * of malformed UTF-8, whose place invalid_utf8_at reports.
 */
#include "base/source.h"

#include <gtest/gtest.h>

#include "base/failures.h"
#include "base/utf8.h"

namespace tarnel {
namespace {

TEST(SourceText, EveryLineEndBecomesALineFeed) {
  // CR and LF make one line end only in that order: "a\r\r\nb" is a lone CR and then a pair, while
  // "a\n\rb" is two line ends.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"}, {"a\rb\r", "a\nb\n"}, {"a\r\r\nb", "a\n\nb"},
      {"a\n\rb", "a\n\nb"},     {"\r", "\n"},         {"plain\n", "plain\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(source_text(c.in), c.out);
}

TEST(SourceText, InvalidUtf8IsAHostFailure) {
  struct Case {
    std::string bytes;
    size_t bad;  // npos: valid
  } cases[] = {
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", std::string::npos},
      {"\xff", 0},
      {"ab\xc3", 2},             // cut short at the end
      {"\xc0\xaf", 0},           // overlong form of "/"
      {"\xe0\x80\xaf", 0},       // overlong three-byte form
      {"\xed\xa0\x80", 0},       // a surrogate
      {"x\xf4\x90\x80\x80", 1},  // above U+10FFFF
      {"\xe2\x82x", 0},          // continuation missing
  };
  for (const Case& c : cases) {
    // The offset is where the bad sequence starts, not the byte that breaks it: "\xe2\x82x" gives
    // 0, though x is at 2.
    EXPECT_EQ(invalid_utf8_at(c.bytes), c.bad) << c.bytes;
    if (c.bad == std::string::npos)
      EXPECT_NO_THROW(source_text(c.bytes));
    else
      EXPECT_THROW(source_text(c.bytes), HostFailure);
  }
}

}  // namespace
}  // namespace tarnel
