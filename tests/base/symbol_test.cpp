// One symbol per name for the whole process, whoever interns it and whenever.
#include "base/symbol.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tarnel {
namespace {

TEST(Symbol, OneSymbolPerNameHoldingItsOwnText) {
  std::string buffer = "count";
  const Symbol* first = intern(buffer);
  buffer = "other";  // the symbol keeps a text of its own, not a view of the caller's
  EXPECT_EQ(*first->text, "count");
  EXPECT_EQ(first->hash, hash_name("count"));
  EXPECT_EQ(intern("count"), first);
  EXPECT_EQ(find_symbol("count"), first);
  EXPECT_EQ(intern(std::string_view("counter").substr(0, 5)), first);
  // Names that differ only in length, case or a byte are other symbols.
  for (const char* other : {"coun", "counts", "Count", "cou\xc3\xb1t", ""})
    EXPECT_NE(intern(other), first) << other;
  EXPECT_EQ(intern("")->text->size(), 0u);
}

TEST(Symbol, FindingDoesNotCreate) {
  const std::string name = "never_interned_by_anything_else";
  EXPECT_EQ(find_symbol(name), nullptr);
  EXPECT_EQ(find_symbol(name), nullptr);
  const Symbol* s = intern(name);
  EXPECT_EQ(find_symbol(name), s);
}

// Past any regrouping of the store, every symbol is found again as the very same object.
TEST(Symbol, ManyNamesKeepTheirSymbols) {
  std::vector<const Symbol*> made;
  for (int i = 0; i < 20000; ++i) made.push_back(intern("many_" + std::to_string(i)));
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "many_" + std::to_string(i);
    ASSERT_EQ(find_symbol(name), made[size_t(i)]) << name;
    ASSERT_EQ(*made[size_t(i)]->text, name);
    // Held by its number, across the parts the numbers are kept in, it is the same symbol.
    ASSERT_EQ(static_cast<const Symbol*>(SymbolRef(made[size_t(i)])), made[size_t(i)]) << name;
    ASSERT_EQ(symbol_by_id(made[size_t(i)]->id), made[size_t(i)]) << name;
  }
  EXPECT_EQ(static_cast<const Symbol*>(SymbolRef()), nullptr);
  EXPECT_EQ(static_cast<const Symbol*>(SymbolRef(nullptr)), nullptr);
  EXPECT_EQ(symbol_by_id(0), nullptr);
}

TEST(Symbol, ThreadsInterningTheSameNamesAgree) {
  constexpr int kThreads = 4, kNames = 3000;
  std::vector<std::vector<const Symbol*>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&got, t] {
      for (int i = 0; i < kNames; ++i)
        got[size_t(t)].push_back(intern("shared_" + std::to_string(i)));
    });
  for (std::thread& th : threads) th.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[size_t(t)], got[0]);
}

}  // namespace
}  // namespace tarnel
