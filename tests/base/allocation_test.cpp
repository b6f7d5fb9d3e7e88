// Blocks freed by a sized delete are handed out again: every block out at one time is whole
// and apart from the others, whatever sizes and threads take and free them.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace tarnel {
namespace {

struct Block {
  unsigned char* p;
  size_t n;
  unsigned char fill;
};

Block take(size_t n, unsigned char fill) {
  auto* p = static_cast<unsigned char*>(::operator new(n));
  std::memset(p, fill, n);
  return {p, n, fill};
}

bool whole(const Block& b) {
  for (size_t i = 0; i < b.n; ++i)
    if (b.p[i] != b.fill) return false;
  return true;
}

TEST(Allocation, ReusedBlocksOfMixedSizesNeverOverlap) {
  std::vector<Block> out;
  unsigned char fill = 1;
  // Sizes across the classes and past the largest, freed sized and unsized in turn.
  for (int round = 0; round < 4000; ++round) {
    const size_t n = 1 + size_t(round * 37) % 300;
    out.push_back(take(n, fill++));
    if (round % 3 == 1) {
      const size_t victim = size_t(round * 7) % out.size();
      ASSERT_TRUE(whole(out[victim])) << round;
      if (round % 2)
        ::operator delete(out[victim].p, out[victim].n);
      else
        ::operator delete(out[victim].p);
      out.erase(out.begin() + long(victim));
    }
  }
  for (const Block& b : out) {
    ASSERT_TRUE(whole(b));
    ::operator delete(b.p, b.n);
  }
}

TEST(Allocation, ABlockMayBeFreedByAnotherThread) {
  std::vector<Block> made;
  std::thread maker([&] {
    for (size_t i = 0; i < 2000; ++i) made.push_back(take(1 + i % 200, (unsigned char)(i | 1)));
  });
  maker.join();
  for (const Block& b : made) {
    ASSERT_TRUE(whole(b));
    ::operator delete(b.p, b.n);
  }
  // What this thread keeps now serves it, and texts made from it keep their characters.
  std::vector<std::string> texts;
  for (size_t i = 0; i < 2000; ++i) texts.push_back(std::string(20 + i % 150, char('a' + i % 26)));
  for (size_t i = 0; i < texts.size(); ++i)
    ASSERT_EQ(texts[i], std::string(20 + i % 150, char('a' + i % 26)));
}

}  // namespace
}  // namespace tarnel
