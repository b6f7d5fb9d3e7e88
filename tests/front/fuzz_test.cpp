// Arbitrary input never crashes the front end: every text gives tokens or one lexical
// error, every token list gives statements or one syntax error.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "front/brackets.h"
#include "front/lexer.h"
#include "front/parser.h"

namespace tarnel {
namespace {

// Pieces that lex, most of the time, so that the parser sees plenty of token lists.
const std::vector<std::string> kGood = {
    "$(",
    "(",
    ")",
    "[",
    "]",
    "{",
    "}",
    "|",
    ",",
    ";",
    "\n",
    " ",
    "\t",
    ".",
    ":",
    "x",
    "t",
    "f",
    "if",
    "else",
    "loop",
    "func",
    "give",
    "load",
    "skip",
    "stop",
    "=",
    "+=",
    "-",
    "*",
    "/=",
    "==",
    "&&",
    "||",
    "!",
    ">=",
    "1",
    "1.5",
    "007",
    "5.",
    "'s'",
    "\"q\"",
    "'\\''",
    "'a\nb'",
    "# c\n",
    "\xd9\xa1",
    "\xc3\xa9",
    "\xe5\x90\x8d",
    std::string(300, '9'),
    "0." + std::string(400, '0') + "1",
};
// Pieces that make the lexer fail, or open a literal or a comment.
const std::vector<std::string> kBad = {
    "&",
    "$",
    "((",
    "=-",
    "1.2.3",
    "'",
    "\"",
    "\\",
    "#",
    "_",
    "\r",
    "\f",
    std::string(1, '\0'),
    "\xff",
    "\xe2\x82",
    "\xc3",
    "\xed\xa0\x80",
    "\xc2\xb2",
    "\xcd\xba",
    "\xf0\x9f\x98\x80",
};

const char* kSeeds[] = {
    "x = 1 + 2\nprint x\n",
    "func t.m a, b $(\n  if a > b $( give a ) else $( give b )\n)\n",
    "a, b = |f 1, 2|, {1, 2}\nloop 3 $( skip ) stop\n",
    "load math, string\nt.rows[(i + 1) * 2] x, 'y\\n'\n",
    "give (1 +\n2), |g|; # done\n",
};

struct Checker {
  long texts = 0;
  long lex_errors = 0;
  long syntax_errors = 0;

  void run(const std::string& text, long start_ln) {
    ++texts;
    auto log = make_log();
    Text fn = make_text("fuzz.trn");
    long last_ln = start_ln + static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    auto lexed = Lexer(fn, text, log, start_ln).make_tokens();
    if (!lexed.ok()) {
      ++lex_errors;
      ASSERT_EQ(lexed.error(), log);
      ASSERT_FALSE(log->details.empty());
      ASSERT_TRUE(log->pos);
      ASSERT_GE(log->pos->ln, start_ln);
      ASSERT_LE(log->pos->ln, last_ln);
      ASSERT_EQ(*log->pos->fn(), "fuzz.trn");
      return;
    }
    const SourceRef source = make_source(lexed.take());
    const TokenList& tokens = source->tokens;
    long ln = start_ln;
    for (const Token& t : tokens) {
      ASSERT_TRUE(t.pos);
      ASSERT_GE(t.pos->ln, ln);  // lines never go back
      ln = t.pos->ln;
    }
    ASSERT_LE(ln, last_ln);
    auto r = Parser(source, log).make_ast();
    if (!r.ok()) ++syntax_errors;
    parse(Parser(source, log), tokens, log, 0);
  }

  // Parses a list and, up to a small depth, the bodies of its statements as they would run.
  void parse(Parser parser, std::span<const Token> tokens, const LogRef& log, int depth) {
    auto r = parser.make_ast();
    if (!r.ok()) {
      ASSERT_FALSE(log->details.empty());
      // A syntax error is always reported at one of the list's own tokens.
      ASSERT_TRUE(std::any_of(tokens.begin(), tokens.end(),
                              [&](const Token& t) { return t.pos == log->pos; }));
      return;
    }
    for (const AST& node : r.value()) {
      ASSERT_FALSE(display(node).empty());
      for (const BodyRef& body : {node.body(), node.else_body()}) {
        if (!body) continue;
        check_end(*body);
        if (depth < 8) parse(Parser(*body, log), body->tokens(), log, depth + 1);
      }
    }
  }

  // A body ends where a walk of the parentheses from its start finds the ")" that closes it,
  // the way each level of nesting once found it for itself.
  static void check_end(const Body& body) {
    if (!body.source) return;  // the empty else of an if without one
    static constexpr BracketRules kWalk{.opening = kParenthesis | kBlockOpener,
                                        .closes = ')',
                                        .missing_close = "'$(' never closed"};
    auto end = scan_brackets(body.source->tokens, body.begin, kWalk, make_log(), nullptr);
    ASSERT_TRUE(end.ok());
    ASSERT_EQ(end.value(), body.end);
  }
};

TEST(FrontFuzz, RandomTokenTexts) {
  std::mt19937 rng(20240601);
  Checker c;
  const int count = 12000;
  for (int i = 0; i < count; ++i) {
    std::string text;
    int n = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int k = 0; k < n; ++k) {
      text += rng() % 150 == 0 ? kBad[rng() % kBad.size()] : kGood[rng() % kGood.size()];
      if (rng() % 4 != 0) text += ' ';
    }
    c.run(text, rng() % 4 == 0 ? -5 : 1);
    if (HasFatalFailure()) FAIL() << "text: " << text;
  }
  // Each outcome is common enough to be exercised: lexical error, syntax error, statements.
  EXPECT_GT(c.lex_errors, count / 20);
  EXPECT_GT(c.syntax_errors, count / 20);
  EXPECT_GT(count - c.lex_errors - c.syntax_errors, count / 20);
}

TEST(FrontFuzz, MutatedScripts) {
  std::mt19937 rng(7);
  Checker c;
  for (const char* seed : kSeeds) {
    for (int i = 0; i < 1500; ++i) {
      std::string text = seed;
      int edits = 1 + static_cast<int>(rng() % 6);
      for (int e = 0; e < edits && !text.empty(); ++e) {
        size_t at = rng() % text.size();
        switch (rng() % 4) {
          case 0:
            text[at] = static_cast<char>(rng());
            break;
          case 1:
            text.insert(at, 1, static_cast<char>(rng()));
            break;
          case 2:
            text.erase(at, 1);
            break;
          default:
            text.insert(at, text.substr(at, rng() % 12));
            break;
        }
      }
      c.run(text, 1);
      if (HasFatalFailure()) FAIL() << "text: " << text;
    }
  }
}

TEST(FrontFuzz, DeepNestingAndHugeLiterals) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const int n = 5000;
  const std::string texts[] = {
      repeat("$( ", n),
      repeat("$( ", n) + repeat(") ", n),
      "if x " + repeat("$( ", n) + "y",
      "loop " + repeat("$( ", n) + repeat(") ", n),
      "func f " + repeat("$( ", n) + repeat(") ", n - 1),
      "x = " + repeat("( ", n),
      "x = " + repeat("( ", n) + repeat(") ", n),
      "x = " + repeat("{ ( ", n) + repeat(") } ", n),
      "give " + repeat("| ( ", n),
      "a, b = " + repeat("( ", n) + ", 1",
      "t" + repeat("[ ", n) + repeat("] ", n) + "m 1",
      "func t" + repeat("[ ( { ", n) + "m $( )",
      repeat("(", n),
      std::string(200000, '7'),
      std::string(100000, '1') + "." + std::string(100000, '2'),
      "'" + std::string(100000, '\\'),
      "'" + repeat("\\\n", n) + "'",
      repeat("\n", n) + "@",
      std::string(50000, '\0'),
      std::string(50000, '\xff'),
  };
  Checker c;
  for (const std::string& text : texts) {
    c.run(text, 1);
    if (HasFatalFailure()) FAIL() << "text begins: " << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace tarnel
