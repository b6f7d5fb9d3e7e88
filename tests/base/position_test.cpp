#include "base/position.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

TEST(Position, CountsOnlyLineEnds) {
  Position p(-1, make_text("s.trn"));
  p.advance(U'x');
  EXPECT_EQ(p.ln, -1);
  p.advance(U'\n');
  EXPECT_EQ(p.ln, 0);
}

}  // namespace
}  // namespace tarnel
