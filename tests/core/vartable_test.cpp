// A call's copy shares its caller's bindings; neither side sees what the other binds later.
#include "core/vartable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/display.h"
#include "core/table.h"

namespace tarnel {
namespace {

int64_t num(const VarTable& v, const std::string& name) { return v.get(name)->as_int().small(); }

std::vector<std::string> names(const VarTable& v) {
  std::vector<std::string> out;
  for (const VarTable::Entry& e : v.vars()) out.push_back(*e.name() + "=" + display(e.value));
  return out;
}

TEST(VarTableCopy, BindingsAfterTheCopyStayOnTheirOwnSide) {
  VarTable global;
  global.set("a", Value(int64_t(1)));
  global.set("b", Value(int64_t(2)));
  VarTable call = global.copy();
  call.set("a", Value(int64_t(10)));  // shadows the caller's a
  call.set("local", Value(int64_t(3)));
  global.set("b", Value(int64_t(20)));    // the caller changes b while the copy lives
  global.set("late", Value(int64_t(4)));  // and binds a new name (as exec does)
  EXPECT_EQ(num(global, "a"), 1);
  EXPECT_EQ(global.get("local"), nullptr);
  EXPECT_EQ(num(call, "a"), 10);
  EXPECT_EQ(num(call, "b"), 2);
  EXPECT_EQ(call.get("late"), nullptr);
  // A copy's order: the caller's names in the caller's order, then its own new names.
  EXPECT_EQ(names(call), (std::vector<std::string>{"a=10", "b=2", "local=3"}));
  EXPECT_EQ(names(global), (std::vector<std::string>{"a=1", "b=20", "late=4"}));
}

TEST(VarTableCopy, CopiesOfCopiesAndLongLayers) {
  VarTable global;
  for (int i = 0; i < 12; ++i) global.set("g" + std::to_string(i), Value(int64_t(i)));
  VarTable outer = global.copy();
  outer.set("x", Value(int64_t(1)));
  VarTable inner = outer.copy();  // a recursive call copies the call's own bindings too
  inner.set("x", Value(int64_t(2)));
  EXPECT_EQ(num(outer, "x"), 1);
  EXPECT_EQ(num(inner, "x"), 2);
  // Many locals: lookups, order and isolation hold past any internal regrouping.
  for (int i = 0; i < 50; ++i) inner.set("l" + std::to_string(i), Value(int64_t(i * 2)));
  inner.set("g3", Value(int64_t(-3)));
  inner.set("l7", Value(int64_t(-7)));
  EXPECT_EQ(num(inner, "l49"), 98);
  EXPECT_EQ(num(inner, "l7"), -7);
  EXPECT_EQ(num(inner, "g3"), -3);
  EXPECT_EQ(num(global, "g3"), 3);
  EXPECT_EQ(outer.get("l0"), nullptr);
  const auto order = names(inner);
  ASSERT_EQ(order.size(), 12u + 1 + 50);
  EXPECT_EQ(order[3], "g3=-3");
  EXPECT_EQ(order[12], "x=2");
  EXPECT_EQ(order[13 + 7], "l7=-7");
}

// A name is found whether the lookup holds the very text it was bound with, an equal text, or
// a part of that text; a part is not the whole.
TEST(VarTableCopy, NamesByTheSameTextAndByEqualOnes) {
  VarTable global;
  VarTable call = global.copy();
  const Text ab = make_text("ab");
  call.set(ab, Value(int64_t(1)));
  call.set(make_text("a"), Value(int64_t(2)));
  EXPECT_EQ(num(call, *ab), 1);
  EXPECT_EQ(num(call, std::string("ab")), 1);
  EXPECT_EQ(call.get(std::string_view(*ab).substr(0, 1))->as_int().small(), 2);
  call.set(make_text("ab"), Value(int64_t(3)));  // an equal text rebinds, not adds
  EXPECT_EQ(num(call, *ab), 3);
  call.set(ab, Value(int64_t(4)));
  EXPECT_EQ(names(call), (std::vector<std::string>{"ab=4", "a=2"}));
  VarTable inner = call.copy();
  inner.set(ab, Value(int64_t(5)));
  EXPECT_EQ(num(inner, "ab"), 5);
  EXPECT_EQ(num(call, "ab"), 4);
}

TEST(VarTableCopy, TablesAreSharedNotCopied) {
  VarTable global;
  auto t = make_table();
  global.set("t", Value(t));
  VarTable call = global.copy();
  call.get("t")->as_table()->add(Value(int64_t(5)));
  EXPECT_EQ(display(*global.get("t")), "{0 = 5}");
}

}  // namespace
}  // namespace tarnel
