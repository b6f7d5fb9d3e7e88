#include "base/escapes.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

TEST(Escapes, DecodingTakesEachEscapeOnceAndLeavesOtherBackslashes) {
  struct Case {
    std::string written, meant;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {R"(a\nb)", "a\nb"},
      {R"(\r\b\'\"\\)", "\r\b'\"\\"},
      {R"(\\n)", "\\n"},        // an escaped backslash, then the letter
      {R"(\q)", "\\q"},         // escapes nothing: both stand
      {R"(\q\n)", "\\q\n"},     // an escape right after one that is not
      {R"(\qq\q)", "\\qq\\q"},  // several that are not, with nothing between
      {"end\\", "end\\"},       // a backslash at the very end
      {R"(\\\)", "\\\\"},       // an escaped backslash, then a lone one
      {"\\\n", "\\\n"},         // a line end is no escape letter
  };
  for (const Case& c : cases) {
    std::string out = "<";
    append_unescaped(out, c.written);
    EXPECT_EQ(out, "<" + c.meant) << c.written;
  }
}

TEST(Escapes, EveryEscapeReadsBackAsItsLetter) {
  for (const Escape& e : kEscapes) {
    EXPECT_EQ(unescaped(e.letter), e.character);
    EXPECT_EQ(escape_letter(e.character), e.letter);
  }
  EXPECT_EQ(unescaped('q'), 0);
  EXPECT_EQ(escape_letter('q'), 0);
}

}  // namespace
}  // namespace tarnel
