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

}  // namespace
}  // namespace tarnel
