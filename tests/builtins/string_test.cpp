#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

#include "core/display.h"
#include "support/call.h"

namespace tarnel {
namespace {

using namespace tarnel::test;

Integer huge() { return *Integer::parse("1" + std::string(40, '0')); }

TEST(StringModule, TextResults) {
  struct Case {
    const char* member;
    std::vector<Token> args;
    const char* want;
  } cases[] = {
      {"getchar", {str("abc", 1), num(-1, 2)}, "c"},
      {"getchar", {str("abc", 1), num(-3, 2)}, "a"},
      {"getchar", {str("abc", 1), num(1, 2)}, "b"},
      {"getchar", {str("abc", 1)}, "a"},
      {"getchar", {str("aé€😀", 1), num(3, 2)}, "😀"},
      {"getchar", {str("aé€😀", 1), num(-3, 2)}, "é"},
      {"replace", {str("aaa", 1), str("aa", 2), str("b", 3)}, "ba"},
      {"replace", {str("ab", 1), str("", 2), str("x", 3)}, "xaxbx"},
      {"replace", {str("", 1), str("", 2), str("x", 3)}, "x"},
      {"replace", {str("é€", 1), str("", 2), str("-", 3)}, "-é-€-"},
      {"replace", {str("abc", 1), str("z", 2), str("y", 3)}, "abc"},
      {"replace", {str("a.b.c", 1), str(".", 2), str("", 3)}, "abc"},
      {"lower", {str("HeLLo ÀÉ", 1)}, "hello àé"},
      {"lower", {str("ΣΑΣ", 1)}, "σας"},
      {"upper", {str("straße", 1)}, "STRASSE"},
      {"upper", {str("abc", 1), num(5, 2)}, "ABC"},
      {"upper", {str("ﬁ 1", 1)}, "FI 1"},
      {"upper", {str("", 1)}, ""},
      {"reverse", {str("abc", 1)}, "cba"},
      {"reverse", {str("aé€😀", 1)}, "😀€éa"},
      {"reverse", {str("", 1)}, ""},
      {"sub", {str("hello", 1), num(1, 2), num(3, 3)}, "el"},
      {"sub", {str("hello", 1), num(-3, 2), num(100, 3)}, "llo"},
      {"sub", {str("hello", 1), num(3, 2), num(1, 3)}, ""},
      {"sub", {str("hello", 1)}, ""},
      {"sub", {str("hello", 1), num(-100, 2), num(-1, 3)}, "hell"},
      {"sub", {str("hello", 1), num(-huge(), 2), num(huge(), 3)}, "hello"},
      {"sub", {str("aé€😀", 1), num(1, 2), num(3, 3)}, "é€"},
  };
  for (auto& c : cases) {
    Called r = call("string", c.member, c.args);
    ASSERT_TRUE(r.ok()) << c.member << ": " << r.message();
    EXPECT_EQ(r.token().type, TokType::Str) << c.member;
    EXPECT_EQ(r.token().value.as_str(), c.want) << c.member << " -> " << c.want;
    EXPECT_EQ(r.line(), 1) << c.member;
  }
}

TEST(StringModule, CountScansWithoutOverlap) {
  struct Case {
    const char* s;
    const char* v;
    int64_t want;
  } cases[] = {
      {"aaaa", "aa", 2}, {"aaa", "aa", 1}, {"abc", "", 4}, {"", "", 1},
      {"é€é", "", 4},    {"abc", "d", 0},  {"", "a", 0},
  };
  for (auto& c : cases) {
    Called r = call("string", "count", {str(c.s, 1), str(c.v, 2)});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.token().value.as_int().small(), c.want) << c.s << " / " << c.v;
  }
}

TEST(StringModule, SplitKeepsEmptyPieces) {
  struct Case {
    const char* s;
    const char* v;
    const char* shown;
  } cases[] = {
      {"abc", "", "{0 = 'a', 1 = 'b', 2 = 'c'}"},
      {"", "", "{}"},
      {"", ",", "{0 = ''}"},
      {",a,", ",", "{0 = '', 1 = 'a', 2 = ''}"},
      {"a,,b", ",", "{0 = 'a', 1 = '', 2 = 'b'}"},
      {"abc", "x", "{0 = 'abc'}"},
      {"a--b--", "--", "{0 = 'a', 1 = 'b', 2 = ''}"},
      {"é€", "", "{0 = 'é', 1 = '€'}"},
  };
  for (auto& c : cases) {
    Called r = call("string", "split", {str(c.s, 1), str(c.v, 2)});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.token().type, TokType::Table);
    EXPECT_EQ(display(r.token().value), c.shown) << c.s << " / " << c.v;
  }
}

TEST(StringModule, ArgumentErrors) {
  struct Case {
    const char* member;
    std::vector<Token> args;
    Refusal want;
  } cases[] = {
      {"upper", {num(5, 1)}, {"operand type for upper must be a string", 1}},
      {"upper", {}, {"operand type for upper must be a string", kCallLine}},
      {"lower", {tab(make_table(), 1)}, {"operand type for lower must be a string", 1}},
      {"reverse", {num(1, 1)}, {"operand type for reverse must be a string", 1}},
      {"replace",
       {str("abc", 1), str("b", 2), num(1, 3)},
       {"all operand types for replace must be a string", 1}},
      {"replace",
       {num(1, 1), str("b", 2), str("c", 3)},
       {"all operand types for replace must be a string", 1}},
      {"count", {str("abc", 1), num(1, 2)}, {"all operand types for count must be a string", 1}},
      {"split", {str("abc", 1)}, {"all operand types for split must be a string", 1}},
      {"getchar",
       {num(1, 1), num(0, 2)},
       {"operand type for getchar argument #1 must be a string", 1}},
      {"getchar",
       {str("abc", 1), str("1", 2)},
       {"operand type for getchar argument #2 must be a number", 2}},
      {"getchar",
       {str("abc", 1), dec(1.0, 2)},
       {"operand for getchar argument #2 must be a integer", 2}},
      {"getchar", {str("abc", 1), num(3, 2)}, {"index out of range", 2}},
      {"getchar", {str("abc", 1), num(-4, 2)}, {"index out of range", 2}},
      {"getchar", {str("abc", 1), num(huge(), 2)}, {"index out of range", 2}},
      {"getchar", {str("abc", 1), num(-huge(), 2)}, {"index out of range", 2}},
      {"getchar", {str("", 1)}, {"index out of range", kCallLine}},
      {"sub", {num(1, 1)}, {"operand type for sub argument #1 must be a string", 1}},
      {"sub",
       {str("hello", 1), str("0", 2), num(2, 3)},
       {"operand type for sub argument #2 must be a number", 1}},
      {"sub",
       {str("hello", 1), dec(2.0, 2), num(2, 3)},
       {"operand type for sub argument #2 must be a integer", 1}},
      {"sub",
       {str("hello", 1), num(0, 2), str("2", 3)},
       {"operand type for sub argument #3 must be a number", 1}},
      {"sub",
       {str("hello", 1), num(0, 2), dec(2.5, 3)},
       {"operand type for sub argument #3 must be a integer", 1}},
  };
  for (auto& c : cases) expect_refusal(call("string", c.member, c.args), c.want, c.member);
}

TEST(StringModule, MalformedBytesNeverReadPastTheEnd) {
  // A cut-off multi-byte sequence at the end counts one character per byte.
  const std::string broken = "a\xE2\x82";
  Called r = call("string", "reverse", {str(broken, 1)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.token().value.as_str(),
            "\x82\xE2"
            "a");
  Called g = call("string", "getchar", {str(broken, 1), num(-1, 2)});
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g.token().value.as_str(), "\x82");
}

// What the module computes by its quicker means must be what plain searches and plain
// per-letter changes give: texts over a few letters and separators of one and more bytes, some
// long enough to cross the steps where the interrupt is looked at, some of up to a thousand bytes
// that a search goes through partly by words and partly by memchr, split into fewer and more
// pieces than one search keeps.
TEST(StringModule, SearchesAndCaseChangesAgreeWithPlainModels) {
  const std::string letters[] = {"a", "b", ",", "-", "A", "z",    "Z",
                                 "@", "[", "`", "{", " ", "\x7f", "\x01"};
  const std::string separators[] = {",",   "a",    "-",     "ab", "--", "aa",
                                    ",a,", "\x7f", "\x01-", "#",  "#-"};
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    std::string s;
    const size_t length = round % 50 == 0  ? 70000 + rng() % 70000
                          : round % 3 == 0 ? rng() % 1000
                                           : rng() % 40;
    const std::string& v = separators[rng() % std::size(separators)];
    // Now and then the separator stands far apart in a run of one letter, which a search
    // crosses by memchr.
    const bool sparse = round % 4 == 1;
    while (s.size() < length) {
      if (!sparse)
        s += letters[rng() % std::size(letters)];
      else
        s += rng() % 150 == 0 ? v : "b";
    }

    int64_t count = 0;
    std::string pieces = "{", replaced;
    size_t from = 0;
    for (size_t at = s.find(v); at != std::string::npos; at = s.find(v, from)) {
      pieces += std::to_string(count) + " = '" + s.substr(from, at - from) + "', ";
      replaced += s.substr(from, at - from) + "#";
      ++count;
      from = at + v.size();
    }
    pieces += std::to_string(count) + " = '" + s.substr(from) + "'}";
    replaced += s.substr(from);
    std::string upper = s, lower = s;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    const std::string what = v + " in " + s.substr(0, 60);
    EXPECT_EQ(ok("string", "count", {str(s, 1), str(v, 2)}).token().value.as_int().small(), count)
        << what;
    EXPECT_EQ(display(ok("string", "split", {str(s, 1), str(v, 2)}).token().value), pieces) << what;
    EXPECT_EQ(ok("string", "replace", {str(s, 1), str(v, 2), str("#", 3)}).token().text(), replaced)
        << what;
    EXPECT_EQ(ok("string", "upper", {str(s, 1)}).token().text(), upper) << what;
    EXPECT_EQ(ok("string", "lower", {str(s, 1)}).token().text(), lower) << what;
    EXPECT_EQ(ok("string", "reverse", {str(s, 1)}).token().text(),
              std::string(s.rbegin(), s.rend()))
        << what;
  }
}

// Counts and splits that look at many bytes at once: texts around the sizes of one and a few
// such steps, with a separator at every place (the first and the last among them), a second one
// at the end, or nothing but separators.
TEST(StringModule, CountsAndSplitsAgreeAtEveryPlace) {
  auto check = [](const std::string& s, const std::string& v) {
    int64_t count = 0;
    std::string pieces = "{";
    size_t from = 0;
    for (size_t at = s.find(v); at != std::string::npos; at = s.find(v, from)) {
      pieces += std::to_string(count++) + " = '" + s.substr(from, at - from) + "', ";
      from = at + v.size();
    }
    pieces += std::to_string(count) + " = '" + s.substr(from) + "'}";
    EXPECT_EQ(ok("string", "count", {str(s, 1), str(v, 2)}).token().value.as_int().small(), count)
        << v << " in " << s;
    EXPECT_EQ(display(ok("string", "split", {str(s, 1), str(v, 2)}).token().value), pieces)
        << v << " in " << s;
  };
  for (const std::string v : {",", "ab"}) {
    for (size_t length = v.size(); length <= 50; ++length) {
      for (size_t at = 0; at + v.size() <= length; ++at) {
        std::string s(length, 'q');
        s.replace(at, v.size(), v);
        check(s, v);
        if (at + 2 * v.size() <= length) {
          s.replace(length - v.size(), v.size(), v);
          check(s, v);
        }
      }
      std::string all;
      while (all.size() + v.size() <= length) all += v;
      check(all + std::string(length - all.size(), 'q'), v);
    }
  }
}

// A case change looks at the interrupt before every byte whose offset ends in sixteen one
// bits (so that a host's budget of checks runs out at the same point as ever), and once before
// a text that is not all ASCII goes to the library.
TEST(StringModule, CaseChangesLookAtTheInterruptOnTheirSchedule) {
  struct Case {
    size_t ascii;
    bool other;
    int64_t checks;
  } cases[] = {
      {0, false, 0},      {65535, false, 0},  {65536, false, 1},  {65537, false, 1},
      {131071, false, 1}, {131072, false, 2}, {200000, false, 3}, {200000, true, 1},
  };
  for (const Case& c : cases) {
    const std::string s = std::string(c.ascii, 'q') + (c.other ? "\xc3\xa9" : "");
    for (const char* member : {"upper", "lower"}) {
      const int64_t before = checks_left;
      ok("string", member, {str(s, 1)});
      EXPECT_EQ(before - checks_left, c.checks) << member << " of " << s.size() << " bytes";
    }
  }
}

// A reverse looks at the interrupt before every character whose count ends in sixteen one bits,
// whether the text is all ASCII or not.
TEST(StringModule, ReverseLooksAtTheInterruptOnItsSchedule) {
  struct Case {
    size_t ascii;
    bool other;
    int64_t checks;
  } cases[] = {
      {0, false, 0},      {65535, false, 0}, {65536, false, 1}, {131071, false, 1},
      {131072, false, 2}, {65535, true, 1},  {65536, true, 1},  {200000, true, 3},
  };
  for (const Case& c : cases) {
    const std::string s = std::string(c.ascii, 'q') + (c.other ? "\xc3\xa9" : "");
    const int64_t before = checks_left;
    ok("string", "reverse", {str(s, 1)});
    EXPECT_EQ(before - checks_left, c.checks) << s.size() << " bytes";
  }
}

// A character past ASCII wherever it stands, in a short rest after whole words too, sends the
// text the long way: mapped by the library, reversed by characters.
TEST(StringModule, ACharacterPastAsciiAnywhereIsSeen) {
  for (size_t before = 0; before < 20; ++before) {
    for (size_t after = 0; after < 3; ++after) {
      const std::string s = std::string(before, 'q') + "\xc3\xa9" + std::string(after, 'q');
      const std::string upper = std::string(before, 'Q') + "\xc3\x89" + std::string(after, 'Q');
      const std::string reversed = std::string(after, 'q') + "\xc3\xa9" + std::string(before, 'q');
      EXPECT_EQ(ok("string", "upper", {str(s, 1)}).token().text(), upper) << before << " " << after;
      EXPECT_EQ(ok("string", "reverse", {str(s, 1)}).token().text(), reversed)
          << before << " " << after;
    }
  }
}

// A count looks at the interrupt each time its count of matches reaches a multiple of 65536,
// however many matches a step of the search takes at once.
TEST(StringModule, CountLooksAtTheInterruptOnItsSchedule) {
  struct Case {
    std::string piece;  // the text is this many times over
    size_t times;
    std::string value;
    int64_t matches;
  } cases[] = {
      {"a", 65535, "a", 65535},     {"a", 65536, "a", 65536},     {"a", 65537, "a", 65537},
      {"ab", 131072, "ab", 131072}, {"xab", 70000, "ab", 70000},  {"ab", 200000, "ba", 199999},
      {"a", 200000, "aa", 100000},  {"a,b", 131071, ",", 131071}, {"abc", 65536, "abc", 65536},
      {"q", 1000, "a", 0},
  };
  for (const Case& c : cases) {
    std::string s;
    for (size_t k = 0; k < c.times; ++k) s += c.piece;
    const int64_t before = checks_left;
    const Token got = ok("string", "count", {str(s, 1), str(c.value, 2)}).token();
    EXPECT_EQ(got.value.as_int().small(), c.matches) << c.value << " in " << c.piece;
    EXPECT_EQ(before - checks_left, c.matches / 65536) << c.value << " in " << c.piece;
  }
}

}  // namespace
}  // namespace tarnel
