// The expression text language, as start evaluates a rendered text.
#include "eval/exprtext.h"

#include <gtest/gtest.h>

#include "base/limits.h"
#include "helpers.h"

namespace tarnel {
namespace {

using testing::lex;
using testing::summary;

// Evaluates an expression text with start on a one-token run; every token and every error
// must carry that token's position.
std::string run_text(std::string_view text) {
  std::vector<Token> run = lex("x");
  LogRef log = make_log();
  // No variable table is passed: a text holds finished values, and an unknown name in it is a
  // failure, not a lookup.
  Evaluate e(run, nullptr, log);
  auto r = e.start(Rendered(std::string(text)));
  if (r.ok())
    EXPECT_EQ(r.value().pos, run[0].pos) << text;
  else
    EXPECT_EQ(log->pos, run[0].pos) << text;
  return summary(r, log);
}

// Both members are strings, not literals, because some texts are built at run time and expected
// messages are put together from kFail. The expected form is that of summary: type name, then
// value, or "error: " and the message.
struct Case {
  std::string text;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(run_text(c.text), c.expected) << "text: " << c.text;
}

// What follows this prefix is the description of the failure, worded for arithmetic and types as
// Python words its exceptions.
const std::string kFail = "error: unexpected error occurred - ";
const std::string kSyntax = "error: unexpected error occurred - invalid syntax";

// Several cases have a different value under the wrong grouping. 8 / 2 / 2 would be 8.0 if grouped
// from the right, 1 or 0 and 0 would be 0 if "or" bound tighter, and not 1 == 2 would be 0 if
// "not" applied to the 1 alone.
TEST(ExpressionText, PrecedenceAndAssociativity) {
  check({
      {" 1 + 2 * 3", "num 7"},
      {" ( 1 + 2 ) * 3", "num 9"},
      {" 7 - 2 - 1", "num 4"},
      {" 8 / 2 / 2", "num 2.0"},
      {" - 2 * 3", "num -6"},
      {" 2 * - 3", "num -6"},
      {" - - 1", "num 1"},
      {" + - + 2", "num -2"},
      {" 2 - - 2", "num 4"},
      {" 1 + 2 == 3", "num 1"},
      {" 1 == 1 and 2", "num 2"},
      {" 0 or 1 and 0", "num 0"},
      {" 1 or 0 and 0", "num 1"},
      {" not 1 == 2", "num 1"},
      {" not 0 and 0", "num 0"},
      {" 1 + ( not 0 )", "num 2"},
      {"\t 6 / ( 1 + 2 ) \t", "num 2.0"},
  });
}

// Division gives a decimal even when it comes out even, so 10 / 5 is 2.0. Integers have no fixed
// width and pass the 64-bit range without wrapping. Decimals switch to exponent form from 1e+16
// upwards and below 0.0001. A comparison counts as 1 or 0 in arithmetic.
TEST(ExpressionText, NumbersAndTheirTextForms) {
  // This is 10 to the power 400, far above the largest double (about 1.8e308). Dividing it by
  // itself must still give 1.0, so the operands cannot be turned into doubles first.
  const std::string big = "1" + std::string(400, '0');
  check({
      {" 2 / 4", "num 0.5"},
      {" 10 / 5", "num 2.0"},
      {" 7 / 2", "num 3.5"},
      {" 1 / 3", "num 0.3333333333333333"},
      {" 0.1 + 0.2", "num 0.30000000000000004"},
      {" 1 + 2.5", "num 3.5"},
      {" 3 * 1.5", "num 4.5"},
      {" - 0.0", "num -0.0"},
      {" 10000000000000000 / 1", "num 1e+16"},
      {" 1000000000000000 / 1", "num 1000000000000000.0"},
      {" 1 / 10000", "num 0.0001"},
      {" 1 / 100000", "num 1e-05"},
      {" 1.5e-07", "num 1.5e-07"},
      {" 5e-324", "num 5e-324"},
      {" 1.7976931348623157e+308 * 10", "num inf"},
      {" 123456789012345678901234567890 * 987654321098765432109876543210",
       "num 121932631137021795226185032733622923332237463801111263526900"},
      {" - 9223372036854775808 - 1", "num -9223372036854775809"},
      {" 9223372036854775807 + 1", "num 9223372036854775808"},
      {" 10000000000000000000000000000001 / 10000000000000000000000000000000", "num 1.0"},
      {" " + big + " / " + big, "num 1.0"},
      {" ( 1 < 2 ) + ( 1 < 2 )", "num 2"},
      {" - ( 1 < 2 )", "num -1"},
      {" + ( 1 > 2 )", "num 0"},
  });
  // A decimal stays a decimal, an integer an integer.
  std::vector<Token> run = lex("x");
  LogRef log = make_log();
  Evaluate e(run, nullptr, log);
  // Both kinds print as "num", so the stored kind is checked directly. Here 4 / 2 must stay a
  // decimal although its value is whole.
  auto r = e.start(Rendered(std::string(" 4 / 2")));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value().value.is_dec());
  auto i = e.start(Rendered(std::string(" 1 == 1")));
  ASSERT_TRUE(i.ok());
  // Inside the language a comparison yields a bool; what start hands back is an integer.
  EXPECT_TRUE(i.value().value.is_int());
}

// Overflowing decimals show as inf, so that word must read back as a number and not as an unknown
// name. Comparisons with nan are false except for !=, which is true even for nan against itself.
TEST(ExpressionText, InfinityAndNanReadAsDecimals) {
  check({
      {" inf", "num inf"},
      {" - inf", "num -inf"},
      {" nan", "num nan"},
      {" inf - inf", "num nan"},
      {" nan == nan", "num 0"},
      {" nan != nan", "num 1"},
      {" nan < 1", "num 0"},
      {" 1 <= nan", "num 0"},
      {" nan and 7", "num 7"},  // nan is true
      {" 1 / inf", "num 0.0"},
  });
}

// Comparisons between integers and decimals are exact. 9007199254740993 is 2^53 + 1, which a
// double would round to 2^53, making the first two cases come out wrong. Arithmetic with a decimal
// does convert the integer, so 10^400 can be compared with 1.0 but not added to it. 1 / 10^400 is
// below the smallest double and gives 0.0.
TEST(ExpressionText, HugeIntegersAgainstDecimals) {
  const std::string big = "1" + std::string(400, '0');
  check({
      {" 9007199254740993 > 9007199254740992.0", "num 1"},
      {" 9007199254740993 == 9007199254740992.0", "num 0"},
      {" 9007199254740992 == 9007199254740992.0", "num 1"},
      {" " + big + " < inf", "num 1"},
      {" " + big + " > 1.7976931348623157e+308", "num 1"},
      {" - " + big + " > - inf", "num 1"},
      {" " + big + " == inf", "num 0"},
      {" " + big + " + 1.0", kFail + "int too large to convert to float"},
      {" 0.5 * " + big, kFail + "int too large to convert to float"},
      {" " + big + " / 2.0", kFail + "int too large to convert to float"},
      {" " + big + " / 1", kFail + "integer division result too large for a float"},
      {" 1 / " + big, "num 0.0"},
  });
}

// Neighbouring texts join before any operator applies, so 'a' 'b' * 2 is abab, not abb. A count of
// zero or less gives an empty text, and repeating an empty text works for any count that fits in
// 64 bits. An unknown escape such as \q keeps its backslash. A text never equals a number, but
// asking is no error.
TEST(ExpressionText, Texts) {
  check({
      {" 'ab' + 'cd'", "str abcd"},
      {" 'ab' * 3", "str ababab"},
      {" 3 * 'ab'", "str ababab"},
      {" 'ab' * 0", "str "},
      {" 'ab' * - 2", "str "},
      {" '' * 9223372036854775807", "str "},
      {" 'a' 'b'", "str ab"},
      {" 'a' 'b' * 2", "str abab"},
      {" 'a' * ( 2 > 1 )", "str a"},
      {" 'it\\'s'", "str it's"},
      {" 'a\\nb'", "str a\nb"},
      {" 'a\\\\n'", "str a\\n"},
      {" '\\r\\b\\\"'", "str \r\b\""},
      {" 'say \"hi\"'", "str say \"hi\""},
      {" '\\q'", "str \\q"},
      {" '5' == 5", "num 0"},
      {" '5' != 5", "num 1"},
      {" 'ab' < 'abc'", "num 1"},
      {" 'b' > 'abc'", "num 1"},
      {" 'z' < '\xc3\xa9'", "num 1"},  // by code point: z before é
      {" '\xc3\xa9' * 2", "str \xc3\xa9\xc3\xa9"},
      {" 'a' == 'a' == 'a'", "num 1"},
  });
}

// A chain compares each neighbouring pair and joins the results with "and". 3 > 2 > 1 is therefore
// 1, while (3 > 2) > 1 would be 1 > 1, which is 0. The first false pair ends the chain: 2 < 1 <
// 'x' never compares 1 with 'x', but 1 < 2 > 'x' gets as far as the bad pair and fails.
TEST(ExpressionText, ComparisonChainsStopEarly) {
  check({
      {" 1 < 2 < 3", "num 1"},
      {" 3 > 2 > 1", "num 1"},
      {" 1 < 3 > 2", "num 1"},
      {" 1 < 3 < 2", "num 0"},
      {" 2 < 1 < 'x'", "num 0"},
      {" 1 > 2 > 1 / 0", "num 0"},
      {" 1 == 1 == 1.0", "num 1"},
      {" 1 < 2 > 'x'", kFail + "'>' not supported between instances of 'int' and 'str'"},
      {" 1 <= 1 >= 1 != 2", "num 1"},
  });
}

TEST(ExpressionText, LogicalOperatorsGiveOperands) {
  check({
      {" not ''", "num 1"},
      {" not not 5", "num 1"},
      {" 0 or 'x'", "str x"},
      {" '' or 0", "num 0"},
      {" 1 and 2", "num 2"},
      {" 0 and 2", "num 0"},
      {" 2 or 1 / 0", "num 2"},
      {" 0 and 1 / 0", "num 0"},
      {" 1 or 'a' + 1", "num 1"},
      {" 0 and 'a' < 1", "num 0"},
      {" 0 and 5 ( )", "num 0"},
      {" 0.0 or - 0.0", "num -0.0"},
      {" ( 1 , 2 ) and 5", "num 5"},
      {" ( ) or 3", "num 3"},
      {" 0 or 0 or 'last'", "str last"},
  });
}

// Sequences are compared item by item, and a sequence that is the start of a longer one is the
// smaller. Equality accepts items of different kinds, but ordering must compare the first pair
// that differs, so 'a' < 2 fails. They may appear inside an expression as long as the final value
// is not one.
TEST(ExpressionText, Sequences) {
  check({
      {" ( 1 , 2 ) == ( 1 , 2 )", "num 1"},
      {" ( 1 , 2 ) == ( 1 , 2.0 )", "num 1"},
      {" ( 1 , 2 ) < ( 1 , 3 )", "num 1"},
      {" ( 1 , 2 ) < ( 1 , 2 , 0 )", "num 1"},
      {" ( 2 , ) > ( 1 , 9 )", "num 1"},
      {" ( ) == ( )", "num 1"},
      {" ( ( 1 , 2 ) + ( 3 , ) ) == ( 1 , 2 , 3 )", "num 1"},
      {" ( 1 , 2 ) * 2 == ( 1 , 2 , 1 , 2 )", "num 1"},
      {" 2 * ( 1 , ) == ( 1 , 1 )", "num 1"},
      {" ( 1 , ) * 0 == ( )", "num 1"},
      {" ( 1 , 'a' ) == ( 1 , 2 )", "num 0"},
      {" ( 1 , 'a' ) < ( 1 , 2 )",
       kFail + "'<' not supported between instances of 'str' and 'int'"},
      // A sequence is no value a script can hold.
      {" 1 , 2", kSyntax},
      {" 1 ,", kSyntax},
      {" ( )", kSyntax},
      {" ( 1 , 2 ) + ( 3 , )", kSyntax},
  });
}

// The order of evaluation decides which failure is reported: 1 / 0 - 'a' stops at the division,
// and 5 ( 1 / 0 ) evaluates the argument before finding that 5 cannot be called. Bools keep their
// own name in messages but divide as integers. A repeat count too big for an index fails even when
// negative, although - 2 just gives an empty text.
TEST(ExpressionText, FailureDescriptions) {
  check({
      {" 1 / 0", kFail + "division by zero"},
      {" ( 1 < 2 ) / ( 1 > 2 )", kFail + "division by zero"},
      {" 1.0 / 0", kFail + "float division by zero"},
      {" 1 / 0.0", kFail + "float division by zero"},
      {" 1 / - 0.0", kFail + "float division by zero"},
      {" 1 / 0 - 'a'", kFail + "division by zero"},
      {" 5 ( 2 )", kFail + "'int' object is not callable"},
      {" 'a' ( 1 )", kFail + "'str' object is not callable"},
      {" 2.5 ( )", kFail + "'float' object is not callable"},
      {" ( 1 , ) ( )", kFail + "'tuple' object is not callable"},
      {" ( 1 < 2 ) ( 1 , 2 , )", kFail + "'bool' object is not callable"},
      {" 5 ( 1 / 0 )", kFail + "division by zero"},
      {" '5' + 5", kFail + "can only concatenate str (not \"int\") to str"},
      {" 'a' + ( 1 < 2 )", kFail + "can only concatenate str (not \"bool\") to str"},
      {" 5 + '5'", kFail + "unsupported operand type(s) for +: 'int' and 'str'"},
      {" 'a' - 1", kFail + "unsupported operand type(s) for -: 'str' and 'int'"},
      {" 'a' / 'b'", kFail + "unsupported operand type(s) for /: 'str' and 'str'"},
      {" ( 1 , ) / 2", kFail + "unsupported operand type(s) for /: 'tuple' and 'int'"},
      {" ( 1 , ) + 1", kFail + "can only concatenate tuple (not \"int\") to tuple"},
      {" ( 1 , ) - ( 1 , )", kFail + "unsupported operand type(s) for -: 'tuple' and 'tuple'"},
      {" 'a' * 2.0", kFail + "can't multiply sequence by non-int of type 'float'"},
      {" 2.0 * 'a'", kFail + "can't multiply sequence by non-int of type 'float'"},
      {" 'a' * 'b'", kFail + "can't multiply sequence by non-int of type 'str'"},
      {" ( 1 , ) * 'a'", kFail + "can't multiply sequence by non-int of type 'str'"},
      {" 'a' * ( 1 , )", kFail + "can't multiply sequence by non-int of type 'tuple'"},
      {" 'a' * 100000000000000000000", kFail + "cannot fit 'int' into an index-sized integer"},
      {" ( 1 , ) * - 100000000000000000000",
       kFail + "cannot fit 'int' into an index-sized integer"},
      {" '5' < 5", kFail + "'<' not supported between instances of 'str' and 'int'"},
      {" ( 1 , ) >= 'a'", kFail + "'>=' not supported between instances of 'tuple' and 'str'"},
      {" 1.5 > ( )", kFail + "'>' not supported between instances of 'float' and 'tuple'"},
      {" - 'a'", kFail + "bad operand type for unary -: 'str'"},
      {" + ( 1 , )", kFail + "bad operand type for unary +: 'tuple'"},
      {" - - 'a'", kFail + "bad operand type for unary -: 'str'"},
      {" undefined", kFail + "name 'undefined' is not defined"},
  });
}

// Script forms such as ! and $( do not belong to this language, where negation is spelled "not".
// As "not" binds looser than + and ==, it cannot stand to the right of them without parentheses.
// Only texts join when placed side by side, so 1 2 and 'a' 1 fail.
TEST(ExpressionText, SyntaxFailures) {
  check({
      {"", kSyntax},
      {" \t ", kSyntax},
      {" 1 = 2", kSyntax},
      {" 1 : 2", kSyntax},
      {" 1 ; 2", kSyntax},
      {" $( 1 )", kSyntax},
      {" 1 += 2", kSyntax},
      {" 1 } ", kSyntax},
      {" 1 ]", kSyntax},
      {" 1 +", kSyntax},
      {" ( 1", kSyntax},
      {" 1 )", kSyntax},
      {" 1 2", kSyntax},
      {" 'a' 1", kSyntax},
      {" 1 + not 0", kSyntax},
      {" 1 == not 0", kSyntax},
      {" 'abc", kSyntax},
      {" 'ab\\'", kSyntax},
      {" 'a\nb'", kSyntax},
      {" 'a\rb'", kSyntax},
      {" 1 \n + 2", kSyntax},
      {" or", kSyntax},
      {" not", kSyntax},
      {" 1 and", kSyntax},
      {" ( , )", kSyntax},
      {" ( 1 , , 2 )", kSyntax},
      {" , 1", kSyntax},
      {" 1 ==", kSyntax},
      {" 5 ( 1", kSyntax},
      {" ! 1", kSyntax},
      // A syntax failure anywhere wins over a failure the well-formed part would meet.
      {" 1 / 0 +", kSyntax},
      {" 0 and 1 +", kSyntax},
  });
}

// Parentheses, signs and "not" are each tried at the limit, one past it, and at 100000 levels,
// where parsing that simply recursed could exhaust the stack.
TEST(ExpressionText, NestingLimit) {
  const int n = kMaxExpressionNesting;
  auto parens = [](int k) { return std::string(k, '(') + "1" + std::string(k, ')'); };
  EXPECT_EQ(run_text(parens(n)), "num 1");
  EXPECT_EQ(run_text(parens(n + 1)), kFail + "expression nested too deeply");
  EXPECT_EQ(run_text(parens(100000)), kFail + "expression nested too deeply");
  // These parentheses are never closed, yet the nesting failure is the one reported, because the
  // limit is met before the end of the text.
  EXPECT_EQ(run_text(std::string(100000, '(')), kFail + "expression nested too deeply");

  auto signs = [](int k) {
    std::string s;
    for (int i = 0; i < k; ++i) s += " -";
    return s + " 1";
  };
  // An even number of minus signs cancels out. The expected 1 therefore relies on
  // kMaxExpressionNesting being even; an odd limit would give -1.
  EXPECT_EQ(run_text(signs(n)), "num 1");
  EXPECT_EQ(run_text(signs(n + 1)), kFail + "expression nested too deeply");
  EXPECT_EQ(run_text(signs(100000)), kFail + "expression nested too deeply");

  auto nots = [](int k) {
    std::string s;
    for (int i = 0; i < k; ++i) s += " not";
    return s + " 0";
  };
  // The same holds here: an even count of "not" turns 0 back into 0, an odd one would give 1.
  EXPECT_EQ(run_text(nots(n)), "num 0");
  EXPECT_EQ(run_text(nots(n + 1)), kFail + "expression nested too deeply");
}

TEST(ExpressionText, HugeValuesFailInOrder) {
  // A million-digit integer goes through exactly.
  std::string digits = "1" + std::string(1000000, '0');
  std::string r = run_text(" " + digits + " + 1");
  // The 4 stands for "num ". Adding 1 changes only the last digit and leaves the length as it was.
  ASSERT_EQ(r.size(), 4 + digits.size());
  EXPECT_EQ(r.substr(0, 6), "num 10");
  EXPECT_EQ(r.back(), '1');
  // Texts and sequences repeated past what memory allows fail instead of aborting.
  EXPECT_EQ(run_text(" 'ab' * 9223372036854775807"), kFail + "out of memory");
  // Comparing with ( ) makes the result a number, since a bare sequence would be refused as a
  // syntax failure and hide the one tested here.
  EXPECT_EQ(run_text(" ( 1 , 2 ) * 9223372036854775807 == ( )"), kFail + "out of memory");
  // This size fits easily in 64 bits, so failing only on sizes that overflow is not enough.
  EXPECT_EQ(run_text(" 'a' * 2000000000"), kFail + "out of memory");
  // So do integer products past the limit (a 5,000,000-digit integer has 16,609,641 bits).
  static_assert(kMaxIntegerBits == size_t(1) << 25);
  // The product needs about 33.22 million bits, just under the limit of 33,554,432. With 5,100,000
  // zeros, as below, it needs about 33.88 million and must be refused.
  std::string within = "1" + std::string(5000000, '0');
  // The comparison keeps the result down to 1, so no text of ten million digits has to be made.
  EXPECT_EQ(run_text(" " + within + " * " + within + " > 0"), "num 1");
  std::string past = "1" + std::string(5100000, '0');
  EXPECT_EQ(run_text(" " + past + " * " + past + " > 0"), kFail + "out of memory");
}

TEST(ExpressionText, KindNamesAndTruth) {
  using exprtext::evaluate;
  using exprtext::TextOutcome;
  // Calling evaluate directly shows kinds that start does not pass on: it turns a bool into an
  // integer and refuses a tuple.
  TextOutcome o = evaluate("( 1 , 'a' , 2.5 , 1 < 2 , ( ) )");
  ASSERT_EQ(o.kind, TextOutcome::Kind::Value);
  const auto& items = o.value.as_tuple();
  // This has to stop the test on a mismatch, because the loop below uses the same index for names.
  ASSERT_EQ(items.size(), 5u);
  const char* names[] = {"int", "str", "float", "bool", "tuple"};
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_STREQ(exprtext::kind_name(items[i].kind()), names[i]);
  EXPECT_TRUE(exprtext::truthy(items[0]));
  EXPECT_FALSE(exprtext::truthy(items[4]));
}

}  // namespace
}  // namespace tarnel
