/*
 * Walks the operator table by index, so its order must be that of the Comparison enumerators, and
 * checks that lookup returns the table's own entry while near misses such as "=>" find nothing.
 */
#include "front/keywords.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

TEST(Keywords, EveryComparisonOperatorMapsToItsPlaceInTheList) {
  for (size_t i = 0; i < COMPARISON_OPERATORS.size(); ++i) {
    const std::string& op = *COMPARISON_OPERATORS[i];
    ASSERT_EQ(comparison_of(op), static_cast<Comparison>(i)) << op;
    EXPECT_EQ(find_comparison_operator(op), &COMPARISON_OPERATORS[i]) << op;
  }
  for (std::string_view other : {"", "=", "|", "&", "=>", "=<", "<>", "!!", "===", "+", "+="}) {
    EXPECT_FALSE(comparison_of(other)) << other;
    EXPECT_EQ(find_comparison_operator(other), nullptr) << other;
  }
}

}  // namespace
}  // namespace tarnel
