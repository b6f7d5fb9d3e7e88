// The short way for numeric runs must give exactly what the general way gives, or decline.
#include "eval/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "eval/exprtext.h"
#include "helpers.h"

namespace tarnel {
namespace {

using exprtext::TextOutcome;
using exprtext::XValue;

// The general way's value as a number, or a note of why there is none.
std::string general(std::span<const Token> run, const VarTable& vars) {
  auto r = exprtext::evaluate_tokens(run, &vars);
  if (!r) return "unsupported";
  if (r->kind == TextOutcome::Kind::Syntax) return "syntax";
  if (r->kind == TextOutcome::Kind::Failure) return "failure: " + r->description;
  const XValue& v = r->value;
  switch (v.kind()) {
    case XValue::Kind::Bool:
      return "int " + std::to_string(v.as_bool());
    case XValue::Kind::Int:
      return "int " + v.as_int().to_string();
    case XValue::Kind::Float: {
      uint64_t bits;
      double d = v.as_float();
      std::memcpy(&bits, &d, sizeof bits);
      return "float " + (std::isnan(d) ? std::string("nan") : std::to_string(bits));
    }
    default:
      return "other";
  }
}

std::string shortcut(const Value& v) {
  if (v.is_int()) return "int " + v.as_int().to_string();
  double d = v.as_dec();
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return "float " + (std::isnan(d) ? std::string("nan") : std::to_string(bits));
}

class Numeric : public testing::EvalTest {
 protected:
  void SetUp() override {
    set("a", Value(int64_t(-3)));
    set("b", Value(-0.0));
    set("c", Value(std::nan("")));
    set("d", Value(std::numeric_limits<double>::infinity()));
    set("e", Value(int64_t(1) << 53));
    set("f", Value(std::numeric_limits<int64_t>::min()));
    set("g", Value(Integer::from_double(std::ldexp(1.0, 70))));
    set("h", Value(0.1));
    set("k", Value(std::numeric_limits<int64_t>::max()));
    set("s", Value::text("txt"));
  }

  // Compares both ways on one run; true when the short way gave the value.
  bool agree(std::string_view src) {
    toks = testing::lex(src);
    Value got;
    if (!eval::numeric_value(toks, &vars, got)) return false;
    EXPECT_EQ(shortcut(got), general(toks, vars)) << src;
    return true;
  }
};

TEST_F(Numeric, HandPickedRuns) {
  struct Case {
    const char* src;
    bool taken;
  } cases[] = {
      {"1 + 2 * 3", true},
      {"(1 + 2) * 3", true},
      {"7 / 2", true},
      {"a * a - a", true},
      {"-a", true},
      {"- - a", true},
      {"b", true},
      {"b * 1", true},
      {"-b", true},
      {"1 < 2 < 3", true},
      {"3 > 2 > 2", true},
      {"c == c", true},
      {"c != c", true},
      {"c < 1", true},
      {"d > h", true},
      {"1 && 0 || 5", true},
      {"0 || h", true},
      {"! 0", true},
      {"! a < 0", true},
      {"e + 0.5", true},
      {"zz + 1", true},
      {"k + 1", false},
      {"f", false},
      {"f + 0", false},
      {"g", false},
      {"1 / 0", false},
      {"1.5 / 0", false},
      {"e * e * e", false},
      {"(e + 1) == e + 1.0", false},
      {"s + 1", false},
      {"1 +", false},
      {"()", false},
      {"(1, 2)", false},
      {"1 (2)", false},
      {"", false},
      {"1 2", false},
      {"! ! ! 1 == 0", true},
      {"k * -1", true},
  };
  for (const Case& c : cases) EXPECT_EQ(agree(c.src), c.taken) << c.src;
}

// value operator value has a way of its own: every operator on every sort of operand.
TEST_F(Numeric, ValueOperatorValueRunsAgree) {
  const char* values[] = {"2", "0", "7", "0.0", "2.5", "a", "b", "c", "d", "e", "h", "k", "zz"};
  const char* ops[] = {"+", "-", "*", "/", "<", ">", "<=", ">=", "==", "!="};
  for (const char* x : values)
    for (const char* op : ops)
      for (const char* y : values) agree(std::string(x) + " " + op + " " + y);
  // A negative value after a name reads as a subtraction of its magnitude.
  EXPECT_TRUE(agree("7 a"));
  EXPECT_TRUE(agree("h a"));
  EXPECT_FALSE(agree("k + 1"));
  EXPECT_FALSE(agree("2 / 0"));
  EXPECT_FALSE(agree("e * e"));
}

TEST_F(Numeric, RandomRunsAgreeWithTheGeneralWay) {
  const char* pieces[] = {"1",  "2",  "7",  "0", "2.5", "0.0", "9007199254740993",
                          "a",  "b",  "c",  "d", "e",   "f",   "g",
                          "h",  "k",  "zz", "+", "-",   "*",   "/",
                          "(",  ")",  "<",  ">", "<=",  ">=",  "==",
                          "!=", "||", "&&", "!", ","};
  const int n_pieces = int(sizeof pieces / sizeof *pieces);
  std::mt19937 rng(2024);
  int taken = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string src;
    // Alternate values and operators most of the time, so that many runs are well formed.
    const int len = 1 + int(rng() % 9);
    for (int i = 0; i < len; ++i) {
      int p;
      if (rng() % 4 == 0)
        p = int(rng() % unsigned(n_pieces));
      else if (i % 2 == 0)
        p = int(rng() % 17);
      else
        p = 17 + int(rng() % unsigned(n_pieces - 17));
      src += pieces[p];
      src += ' ';
    }
    taken += agree(src);
  }
  EXPECT_GT(taken, 2000);
}

}  // namespace
}  // namespace tarnel
