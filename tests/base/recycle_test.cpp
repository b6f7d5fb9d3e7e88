// Blocks handed back and taken again: no block is ever out twice at once, and what the list
// keeps is bounded.
#include "base/recycle.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/value.h"

namespace tarnel {
namespace {

using Small = Recycler<32, 4>;

TEST(Recycler, NoBlockIsOutTwiceAndTheKeptAreBounded) {
  std::vector<void*> out;
  for (int i = 0; i < 10; ++i) out.push_back(Small::take());
  for (void* p : out) Small::give(p);
  // Interleaved takes and gives: every block out at one time is a different one.
  std::set<void*> held;
  std::vector<void*> order;
  for (int round = 0; round < 50; ++round) {
    void* p = Small::take();
    EXPECT_TRUE(held.insert(p).second) << "round " << round;
    order.push_back(p);
    if (round % 3 == 2) {
      held.erase(order.front());
      Small::give(order.front());
      order.erase(order.begin());
    }
  }
#ifndef TARNEL_ADDRESS_SANITIZER
  // Emptied, the list keeps the first four given, and gives the last of them first.
  for (int i = 0; i < 4; ++i) ::operator delete(Small::take());
  for (void* p : order) Small::give(p);
  EXPECT_EQ(Small::take(), order[3]);
  Small::give(order[3]);
  std::vector<void*> again;
  for (int i = 0; i < 4; ++i) again.push_back(Small::take());
  EXPECT_EQ(std::set<void*>(again.begin(), again.end()),
            std::set<void*>(order.begin(), order.begin() + 4));
  for (void* p : again) Small::give(p);
#else
  for (void* p : order) Small::give(p);
#endif
}

TEST(Recycler, TextsMadeFromRecycledBodiesKeepTheirOwnCharacters) {
  std::vector<Text> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back(make_text("t" + std::to_string(i)));
  // Drop every other one and make new ones into the freed bodies.
  for (size_t i = 0; i < texts.size(); i += 2) texts[i].reset();
  for (size_t i = 0; i < texts.size(); i += 2)
    texts[i] = make_text(std::string(40, 'a' + i % 26) + std::to_string(i));
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string want =
        i % 2 ? "t" + std::to_string(i) : std::string(40, 'a' + i % 26) + std::to_string(i);
    ASSERT_EQ(*texts[i], want) << i;
    ASSERT_EQ(texts[i].use_count(), 1u);
  }
}

}  // namespace
}  // namespace tarnel
