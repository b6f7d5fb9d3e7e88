#include "base/position.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnel {
namespace {

TEST(Position, CountsOnlyLineEnds) {
  PosRef p = make_ref<Position>(-1, make_text("s.trn"));
  p->advance(U'x');
  EXPECT_EQ(p->ln, -1);
  p->advance(U'\n');
  EXPECT_EQ(p->ln, 0);
}

// Records outlive the table that made them, and each keeps its own line, file and context
// across the blocks they are made in.
TEST(Position, RecordsOfATableStayApartAndOutliveIt) {
  std::vector<PosRef> kept;
  {
    PositionTable table(make_text("t.trn"));
    for (long ln = 1; ln <= 100; ++ln) kept.push_back(table.make(ln));
  }
  auto context = make_ref<Context>(make_text("main"));
  kept[42]->set_context(context);
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i]->ln, static_cast<int32_t>(i + 1));
    EXPECT_EQ(*kept[i]->fn(), "t.trn");
    EXPECT_EQ(kept[i]->context == context, i == 42) << i;
  }
  // Dropping all but a few, in any order, leaves the rest as they were.
  PosRef last = kept.back();
  PosRef first = kept.front();
  kept.clear();
  EXPECT_EQ(first->ln, 1);
  EXPECT_EQ(last->ln, 100);
  EXPECT_EQ(*last->fn(), "t.trn");
}

}  // namespace
}  // namespace tarnel
