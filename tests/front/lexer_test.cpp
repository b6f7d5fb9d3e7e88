/*
 * Drives the lexer from source text to tokens and compares a flat text form of them, or the
 * error's details, with an expected string. The helpers form a chain: one runs the lexer, one
 * flattens the token list, and one joins the two so that success and failure can both be checked
 * as a string. Tests that look at value kinds, symbols, positions or error lines use the Result
 * itself and check ok() before taking the value.
 */
#include "front/lexer.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/display.h"

namespace tarnel {
namespace {

// ln is the number given to the first line of the text. The name t.trn is read back from error
// positions below.
Result<TokenList> lex(std::string_view text, long ln = 1) {
  return Lexer(make_text("t.trn"), text, make_log(), ln).make_tokens();
}

// "type value @line" for each token, joined by " | ".
std::string describe(const TokenList& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out += " | ";
    out += display(t) + " @" + std::to_string(t.pos->ln);
  }
  return out;
}

// The append macro checks neither the code point nor the room left, so c must be a valid code
// point; U8_MAX_LENGTH bytes hold the longest encoding. It advances n, which ends as the byte
// count: 2 for U+037A, 3 for U+0E33.
std::string utf8(UChar32 c) {
  char buf[U8_MAX_LENGTH];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, c);
  return std::string(buf, static_cast<size_t>(n));
}

// An error replaces the tokens read before it and is shown without its line, so tests about error
// lines have to look at the position.
std::string lexed(std::string_view text, long ln = 1) {
  auto r = lex(text, ln);
  if (!r.ok()) return "error: " + r.error()->details;
  return describe(r.value());
}

// Characters such as = and - are read together when they touch, which is why "x = - 1" needs its
// second space: "=-" would be refused as one unknown operator. A dot after digits belongs to the
// number, so "1.x" gives 1.0 and x, while in "t.x" it is an operator.
TEST(Lexer, MakesEveryTokenType) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"", ""},
      {"x=1", "id: x @1 | op: = @1 | num: 1 @1"},
      {"a==b", "id: a @1 | comp_op: == @1 | id: b @1"},
      {"a += 1", "id: a @1 | op: += @1 | num: 1 @1"},
      {"| = $( ( + - * / += -= *= /=",
       "op: | @1 | op: = @1 | op: $( @1 | op: ( @1 | op: + @1 | op: - @1 | op: * @1 | "
       "op: / @1 | op: += @1 | op: -= @1 | op: *= @1 | op: /= @1"},
      {") , : ; { } [ ] .",
       "op: ) @1 | op: , @1 | op: : @1 | op: ; @1 | op: { @1 | op: } @1 | op: [ @1 | "
       "op: ] @1 | op: . @1"},
      {"== != > < >= <= || && !",
       "comp_op: == @1 | comp_op: != @1 | comp_op: > @1 | comp_op: < @1 | comp_op: >= @1 | "
       "comp_op: <= @1 | comp_op: || @1 | comp_op: && @1 | comp_op: ! @1"},
      // Adjacent operator characters always form one run.
      {"|f||", "op: | @1 | id: f @1 | comp_op: || @1"},
      {"f(x)", "id: f @1 | op: ( @1 | id: x @1 | op: ) @1"},
      {"2 * (3)", "num: 2 @1 | op: * @1 | op: ( @1 | num: 3 @1 | op: ) @1"},
      {"x = - 1", "id: x @1 | op: = @1 | op: - @1 | num: 1 @1"},
      {"if else loop stop skip func give load",
       "key: if @1 | key: else @1 | key: loop @1 | key: stop @1 | key: skip @1 | "
       "key: func @1 | key: give @1 | key: load @1"},
      {"If loader a_1 iff", "id: If @1 | id: loader @1 | id: a_1 @1 | id: iff @1"},
      {"007 5. 1.25 0.5", "num: 7 @1 | num: 5.0 @1 | num: 1.25 @1 | num: 0.5 @1"},
      {"1.x", "num: 1.0 @1 | id: x @1"},
      {"t.x", "id: t @1 | op: . @1 | id: x @1"},
      {"123456789012345678901234567890", "num: 123456789012345678901234567890 @1"},
      {"'abc' \"it's\"", "str: 'abc' @1 | str: 'it's' @1"},
      {"'' \"\"", "str: '' @1 | str: '' @1"},
      {"a\tb", "id: a @1 | id: b @1"},
      {"a\nb", "id: a @1 | newline: \\n @1 | id: b @2"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.text), c.tokens) << c.text;
}

TEST(Lexer, TokenValuesHaveTheirKinds) {
  auto r = lex("12 1.5 99999999999999999999 'q' x\n");
  ASSERT_TRUE(r.ok());
  const TokenList& t = r.value();
  // The line end is a token too, at index 5. Stopping here on a wrong size keeps the indexing
  // below within the list.
  ASSERT_EQ(t.size(), 6u);
  EXPECT_TRUE(t[0].value.is_int());
  EXPECT_TRUE(t[1].value.is_dec());
  // Twenty nines exceed the largest unsigned 64-bit value, 18446744073709551615, so this integer
  // must neither wrap nor turn into a decimal.
  EXPECT_TRUE(t[2].value.is_int());
  EXPECT_EQ(t[2].value.as_int().to_string(), "99999999999999999999");
  EXPECT_TRUE(t[3].literal);
  EXPECT_EQ(t[3].text(), "q");
  EXPECT_EQ(t[5].text(), "\\n");  // backslash and n
}

// Every id token carries its name's symbol, the same in every lexing, and its value is the
// symbol's own text; keys are no names.
TEST(Lexer, NamesCarryTheirSymbols) {
  auto first = lex("alpha beta alpha if");
  auto second = lex("beta\nalpha");
  ASSERT_TRUE(first.ok() && second.ok());
  const TokenList& a = first.value();
  const TokenList& b = second.value();
  ASSERT_EQ(a.size(), 4u);
  // Index 1 of b is left out because it is the newline token, and index 3 of a because it is the
  // key "if".
  for (const Token* t : {&a[0], &a[1], &a[2], &b[0], &b[2]}) {
    ASSERT_NE(t->sym, nullptr) << display(*t);
    EXPECT_EQ(t->value.as_text_ref(), t->sym->text) << display(*t);
  }
  EXPECT_EQ(a[0].sym, intern("alpha"));
  EXPECT_EQ(a[2].sym, a[0].sym);
  EXPECT_EQ(b[2].sym, a[0].sym);
  EXPECT_EQ(b[0].sym, a[1].sym);
  EXPECT_NE(a[0].sym, a[1].sym);
  EXPECT_EQ(a[3].sym, nullptr);
  // A name token made elsewhere gets the same symbol.
  EXPECT_EQ(Token(TokType::Id, Value::text("alpha"), a[0].pos).sym, a[0].sym);
  EXPECT_EQ(Token(TokType::Str, Value::text("alpha"), a[0].pos).sym, nullptr);
}

// 400 nines lie far above the largest double, about 1.8e308, and give infinity rather than an
// error. A one after 400 zeros is 1e-401, below the smallest positive double, and gives zero.
TEST(Lexer, DecimalsBeyondTheDoubleRangeSaturate) {
  auto big = lex(std::string(400, '9') + ".5");
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big.value()[0].value.as_dec(), HUGE_VAL);
  auto tiny = lex("0." + std::string(400, '0') + "1");
  ASSERT_TRUE(tiny.ok());
  EXPECT_EQ(tiny.value()[0].value.as_dec(), 0.0);
  // There is no exponent form: the number ends before the e, which becomes a name.
  auto exact = lex("0.1 2.5e");
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact.value()[0].value.as_dec(), 0.1);
  EXPECT_EQ(describe(exact.value()), "num: 0.1 @1 | num: 2.5 @1 | id: e @1");
}

TEST(Lexer, ReportsEachLexicalErrorWithItsLine) {
  struct Case {
    const char* text;
    const char* message;
    long line;
  } cases[] = {
      {"2*(3)", "invalid operator (got '*(')", 1},
      {"((1))", "invalid operator (got '((')", 1},
      {"x=-1", "invalid operator (got '=-')", 1},
      {"a & b", "invalid operator (got '&')", 1},
      {"$", "invalid operator (got '$')", 1},
      {"x\ny =+\n1", "invalid operator (got '=+')", 2},
      {"1.2.3", "too many decimal points (got 1.2.3)", 1},
      {"\n1..\n", "too many decimal points (got 1..)", 2},
      {"_a", "illegal character: '_'", 1},
      {"x = 1\r\n", "illegal character: '\r'", 1},
      {"a\n\n  @", "illegal character: '@'", 3},
      {"\f", "illegal character: '\f'", 1},
      {"'abc", "excepted '", 1},
      {"x\n\"ab\ncd\n", "excepted \"", 2},
      {"'ab\\", "unterminated string literal", 1},
      {"\n'a\nb\\", "unterminated string literal", 2},
  };
  for (const auto& c : cases) {
    auto r = lex(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error()->details, c.message) << c.text;
    EXPECT_EQ(r.error()->pos->ln, c.line) << c.text;
    EXPECT_EQ(*r.error()->pos->fn(), "t.trn");
    // A context would be printed between the line and the message, so the lexer has to leave it
    // empty.
    EXPECT_FALSE(r.error()->pos->context);
  }
}

TEST(Lexer, TokensAndErrorsCarryTheLineTheyBeginOn) {
  // A token right before a line end stays on its own line, also the line end itself.
  EXPECT_EQ(lexed("x\nstop\n"), "id: x @1 | newline: \\n @1 | key: stop @2 | newline: \\n @2");
  EXPECT_EQ(lexed("x = 1\ny"), "id: x @1 | op: = @1 | num: 1 @1 | newline: \\n @1 | id: y @2");
  EXPECT_EQ(lexed("a ==\nb"), "id: a @1 | comp_op: == @1 | newline: \\n @1 | id: b @2");
  // A literal spanning lines is on the line of its opening quote.
  EXPECT_EQ(lexed("'a\nb\n' c"), "str: 'a\nb\n' @1 | id: c @3");
  // Counting starts at the given 5: the two line ends are on 5 and 6, and x is on 7.
  EXPECT_EQ(lexed("\n\nx", 5), "newline: \\n @5 | newline: \\n @6 | id: x @7");
  auto r = lex("\n1.2.3\n", 10);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error()->pos->ln, 11);
}

TEST(Lexer, CommentsSwallowTheirLineEnd) {
  EXPECT_EQ(lexed("x = 1 # note\ny = 2"),
            "id: x @1 | op: = @1 | num: 1 @1 | id: y @2 | op: = @2 | num: 2 @2");
  EXPECT_EQ(lexed("x # at the end"), "id: x @1");
  EXPECT_EQ(lexed("# one\n# two\n\nx"), "newline: \\n @3 | id: x @4");
  // Nothing inside a comment is lexed.
  EXPECT_EQ(lexed("# 'open && _ \xff\n1"), "num: 1 @2");
  EXPECT_EQ(lexed("x '#' y"), "id: x @1 | str: '#' @1 | id: y @1");
}

// A known escape stays as the two characters written, so \n is a backslash and an n. Before t, é
// or a real line end the backslash is doubled, which makes \t three characters. Backslashes pair
// up from the left: in '\\\'' the first two are one pair, the third escapes the quote after it,
// and the last quote closes the literal.
TEST(Lexer, KeepsEscapesWrittenAndDoublesTheUnknownBackslash) {
  struct Case {
    const char* text;
    const char* value;
  } cases[] = {
      {R"('a\nb')", R"(a\nb)"},
      {R"('\t')", R"(\\t)"},
      {R"('\r\b')", R"(\r\b)"},
      // An escaped delimiter never ends the literal, and is handled once.
      {R"('it\'s')", R"(it\'s)"},
      {R"("say \"hi\"")", R"(say \"hi\")"},
      {R"('a\\')", R"(a\\)"},
      {R"('\\\\')", R"(\\\\)"},
      {R"('\\\'')", R"(\\\')"},
      {"'\\\xc3\xa9'", "\\\\\xc3\xa9"},
      {"'\\\n'", "\\\\\n"},
      // The other quote needs no escape.
      {R"('say "hi"')", R"(say "hi")"},
  };
  for (const auto& c : cases) {
    auto r = lex(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error()->details;
    ASSERT_EQ(r.value().size(), 1u) << c.text;
    EXPECT_EQ(r.value()[0].text(), c.value) << c.text;
    EXPECT_TRUE(r.value()[0].literal);
  }
}

// Digits of other scripts are converted by value, so three Arabic-Indic digits display as 123, but
// within a name they stay as written. As with plain digits, a letter after the fullwidth 7 starts
// a new token.
TEST(Lexer, ReadsUnicodeNamesAndDigits) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"h\xc3\xa9llo", "id: h\xc3\xa9llo @1"},  // héllo
      {"\xe5\x90\x8d\xe5\x89\x8d = 1", "id: \xe5\x90\x8d\xe5\x89\x8d @1 | op: = @1 | num: 1 @1"},
      {"x\xd9\xa1", "id: x\xd9\xa1 @1"},             // x١
      {"\xd9\xa1\xd9\xa2\xd9\xa3", "num: 123 @1"},   // ١٢٣
      {"\xe0\xa5\xa9.\xe0\xa5\xab", "num: 3.5 @1"},  // ३.५
      {"\xef\xbc\x97x", "num: 7 @1 | id: x @1"},     // fullwidth 7
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.text), c.tokens) << c.text;
}

TEST(Lexer, RefusesCharactersThatCanStartNoToken) {
  // A superscript passes the digit test but no conversion takes it.
  EXPECT_EQ(lexed("\xc2\xb2"), "error: illegal character: '\xc2\xb2'");
  // The superscript is refused by itself, without the digit or name before it.
  EXPECT_EQ(lexed("1\xc2\xb2"), "error: illegal character: '\xc2\xb2'");
  EXPECT_EQ(lexed("x\xc2\xb2"), "error: illegal character: '\xc2\xb2'");
  // Letters that cannot begin a name: a Greek ypogegrammeni, a Thai vowel sign.
  for (UChar32 c : {0x037A, 0x0E33}) {
    // These two checks confirm the premise: both characters are letters by category but lack the
    // property that lets them start a name, so a lexer testing for letters alone would accept
    // them.
    ASSERT_NE(U_GET_GC_MASK(c) & U_GC_L_MASK, 0u);
    ASSERT_FALSE(u_hasBinaryProperty(c, UCHAR_XID_START));
    std::string s = utf8(c);
    EXPECT_EQ(lexed("\n" + s), "error: illegal character: '" + s + "'");
  }
  EXPECT_EQ(lexed("\xc2\xa0"), "error: illegal character: '\xc2\xa0'");  // no-break space
  // The length is given because a view made from the plain literal would end before the null byte.
  EXPECT_EQ(lexed(std::string_view("a\0", 2)),
            std::string("error: illegal character: '") + '\0' + "'");
  // Bytes that are no UTF-8 are shown as U+FFFD.
  EXPECT_EQ(lexed("x \xff"), "error: illegal character: '\xef\xbf\xbd'");
  // A sequence cut short after two of its three bytes gives one replacement character, not two.
  EXPECT_EQ(lexed("\xe2\x82"), "error: illegal character: '\xef\xbf\xbd'");
  // Inside a literal the bad byte is no error, but the value holds the replacement.
  EXPECT_EQ(lexed("'\xff'"), "str: '\xef\xbf\xbd' @1");
}

TEST(Lexer, GivesEveryTokenAPositionOfItsOwn) {
  auto r = lex("a b\nc");
  ASSERT_TRUE(r.ok());
  const TokenList& t = r.value();
  t[0].pos->set_context(make_ref<Context>(make_text("main")));
  for (size_t i = 1; i < t.size(); ++i) {
    EXPECT_NE(t[i].pos, t[0].pos);
    EXPECT_FALSE(t[i].pos->context);
  }
}

TEST(Lexer, TellsKeysAndComparisonsByTheirWholeWord) {
  for (std::string word : {"if", "else", "loop", "stop", "skip", "func", "give", "load"}) {
    EXPECT_EQ(lexed(word), "key: " + word + " @1");
    // A longer name or another case is a name, whatever it begins with.
    EXPECT_EQ(lexed(word + "s"), "id: " + word + "s @1");
    // An underscore may continue a name although it cannot start one.
    EXPECT_EQ(lexed(word + "_"), "id: " + word + "_ @1");
    std::string upper = word;
    // Shifts an ASCII lowercase letter to uppercase, so "if" becomes "If".
    upper[0] = char(upper[0] - 'a' + 'A');
    EXPECT_EQ(lexed(upper), "id: " + upper + " @1");
  }
  for (std::string op : {"==", "!=", ">", "<", ">=", "<=", "||", "&&", "!"})
    EXPECT_EQ(lexed("a" + op + "b"), "id: a @1 | comp_op: " + op + " @1 | id: b @1");
}

}  // namespace
}  // namespace tarnel
