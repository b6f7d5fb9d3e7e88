// A node's run evaluated by its plan (the short way through numbers included) must give what
// the general way gives for the same tokens: the value, or the same error at the same token.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "front/ast.h"
#include "helpers.h"

namespace tarnel {
namespace {

// The value with the exact bits of a decimal, or the error and the token it stands at.
std::string outcome(const Result<Token>& r, const LogRef& log, std::span<const Token> toks) {
  // The loop has no break, so the last token at the logged position gives the index, and -1 stays
  // when no token of the run stands there. Comparing indexes and details makes an error at the
  // wrong token a failure even when the message is right.
  if (!r.ok()) {
    int at = -1;
    for (size_t i = 0; i < toks.size(); ++i)
      if (toks[i].pos == log->pos) at = int(i);
    return "error at " + std::to_string(at) + ": " + log->details;
  }
  const Value& v = r.value().value;
  // Decimals are compared by their bits, so -0.0 and 0.0 count as different outcomes and a
  // last-digit rounding difference shows. NaN is the exception: its bits can vary without meaning,
  // so each NaN becomes the same text.
  if (v.is_dec()) {
    double d = v.as_dec();
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return "float " + (std::isnan(d) ? std::string("nan") : std::to_string(bits));
  }
  if (v.is_int()) return "int " + v.as_int().to_string();
  if (v.is_str()) return "str " + v.as_str();
  // Values of other types are told apart by type name alone, not by content.
  return std::string(type_name(r.value().type));
}

// Each test hands its source texts to agree, which evaluates one run both ways and compares the
// strings that outcome makes of the results.
class PlanNumbers : public testing::EvalTest {
 protected:
  // The values sit where a number changes its form: a negative zero, NaN, infinity, 2^53 (past
  // which doubles skip integers), both ends of int64_t, and 2^70, which needs more than 64 bits.
  // The name zz, used in the runs below, is not set here.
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

  // Both ways on one run, the plan twice (built, then kept).
  void agree(std::string_view src) {
    const TokenList tokens = testing::lex(src);
    // Qualified because a bare Run inside a fixture finds gtest's own Test::Run member.
    tarnel::Run run(tokens);
    auto general_log = make_log();
    // Passing a span selects the general way; passing the Run itself, with a fourth argument,
    // selects the plan.
    const std::string general =
        outcome(evaluate_run(std::span<const Token>(run), &vars, general_log), general_log, run);
    // Both passes share one run, so the second meets whatever the first left in it. The log is new
    // each time, so an error from the first pass cannot stand in for one the second failed to
    // report.
    for (int pass = 0; pass < 2; ++pass) {
      auto plan_log = make_log();
      EXPECT_EQ(outcome(evaluate_run(run, &vars, plan_log, nullptr), plan_log, run), general)
          << src << " (pass " << pass << ")";
    }
  }
};

TEST_F(PlanNumbers, HandPickedRuns) {
  // Several runs step just outside int64_t: a * 3074457345618258603 is -3 times that number,
  // -9223372036854775809, one below the minimum. Others, such as k * -1, stay just inside.
  for (const char* src : {"1 + 2 * 3",
                          "(1 + 2) * 3",
                          "7 / 2",
                          "a * a - a",
                          "-a",
                          "- - a",
                          "b",
                          "b * 1",
                          "-b",
                          "1 < 2 < 3",
                          "3 > 2 > 2",
                          "c == c",
                          "c != c",
                          "c < 1",
                          "d > h",
                          "1 && 0 || 5",
                          "0 || h",
                          "! 0",
                          "! a < 0",
                          "e + 0.5",
                          "zz + 1",
                          "k + 1",
                          "f",
                          "f + 0",
                          "-f",
                          "g",
                          "g - g",
                          "1 / 0",
                          "1.5 / 0",
                          "e * e * e",
                          "(e + 1) == e + 1.0",
                          "s + 1",
                          "1 +",
                          "()",
                          "(1, 2)",
                          "1 (2)",
                          "1 2",
                          "7 a",
                          "h a",
                          "a a",
                          "! ! ! 1 == 0",
                          "k * -1",
                          "a (1)",
                          "(a) * (a)",
                          "e + 1 > e",
                          "9007199254740993 / 3",
                          "9007199254740993 < 9007199254740992.0",
                          "k * k",
                          "f - 1",
                          "s - 1",
                          "s < 2",
                          "zz * 3",
                          "k - -1",
                          "a * 3074457345618258603",
                          "f * -1",
                          "f < -9223372036854775807"})
    agree(src);
}

// A leaf right before the step that takes it is read in place, unless a jump of an or, an and
// or a chain of comparisons lands between them.
TEST_F(PlanNumbers, JumpsLandBeforeAnOperandReadInPlace) {
  // The runs come in pairs that take the jump and fall through: 2 || a is settled by its left
  // side, while 0 || a goes on to a. Likewise 1 < 0 < h stops at its first comparison and 0 < 1 <
  // 2 reaches the second.
  for (const char* src : {"h + (2 || a)", "h + (0 || a)", "h * (0 && a)", "h * (1 && 0.5)",
                          "h * (1 < 0 < h)", "h * (0 < 1 < 2)", "(2 || a) + h", "(0 && a) - h",
                          "a < (7 || 0) < 9", "1 < h < 2 + a", "(1 < 2 < 0) + 5"})
    agree(src);
}

// 15 values on each side of 12 operators give 2700 runs, among them division by 0, 0.0 and -0.0.
TEST_F(PlanNumbers, EveryOperatorOnEverySortOfOperand) {
  const char* values[] = {"2", "0", "7", "0.0", "2.5", "a", "b", "c",
                          "d", "e", "f", "g",   "h",   "k", "zz"};
  const char* ops[] = {"+", "-", "*", "/", "<", ">", "<=", ">=", "==", "!=", "&&", "||"};
  for (const char* x : values)
    for (const char* op : ops)
      for (const char* y : values) agree(std::string(x) + " " + op + " " + y);
}

TEST_F(PlanNumbers, RandomRunsAgree) {
  // The order matters: the first 17 pieces are operands and the rest operators and punctuation,
  // and the number 17 in the loop below relies on that split.
  const char* pieces[] = {"1",  "2",  "7",  "0", "2.5", "0.0", "9007199254740993",
                          "a",  "b",  "c",  "d", "e",   "f",   "g",
                          "h",  "k",  "zz", "+", "-",   "*",   "/",
                          "(",  ")",  "<",  ">", "<=",  ">=",  "==",
                          "!=", "||", "&&", "!", ","};
  const int n_pieces = int(sizeof pieces / sizeof *pieces);
  // The seed is fixed and the draws use the generator's raw output, which the standard defines, so
  // the same runs come up everywhere.
  std::mt19937 rng(2024);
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
      // Without the space neighbouring pieces would fuse: 1 and 2 would lex as 12.
      src += ' ';
    }
    agree(src);
  }
}

}  // namespace
}  // namespace tarnel
