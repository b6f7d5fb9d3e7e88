/*
 * Builds tables and other reference values by hand, copies them with deep_copy, and compares
 * addresses as well as contents. The copy has to keep the shape of the original, with shared parts
 * still shared and cycles closed on the copy, while being made of new objects. A socket inside
 * makes the whole copy fail.
 */
#include "builtins/deepcopy.h"

#include <gtest/gtest.h>

#include "base/failures.h"
#include "core/builtin.h"
#include "core/display.h"
#include "core/function.h"
#include "core/objects.h"
#include "core/table.h"
#include "support/call.h"

namespace tarnel {
namespace {

TEST(DeepCopy, SharedValuesAndCyclesAreReproduced) {
  auto inner = make_table();
  inner->add(Value(int64_t(2)));
  auto t = make_table();
  t->add(Value(inner));
  t->add(Value(inner));
  // From here the table contains itself, so a copy that did not remember the tables it has already
  // met would never end.
  t->setMethod("self", Value(t));
  t->set(Value::text("k"), Value::text("v"));

  Value c = deep_copy(Value(t));
  const TableRef& ct = c.as_table();
  ASSERT_NE(ct.get(), t.get());
  // The entries keep their order: the shared table at 0 and 1, "self" at 2 and "k" at 3. The index
  // reads below rely on all four being there.
  ASSERT_EQ(ct->table.size(), 4u);
  // Both places of the shared table hold one new table.
  EXPECT_NE(ct->table[0].value.as_table().get(), inner.get());
  EXPECT_EQ(ct->table[0].value.as_table().get(), ct->table[1].value.as_table().get());
  // The member that pointed at the table itself points at the copy.
  EXPECT_EQ(ct->getMethod("self")->as_table().get(), ct.get());
  // Member keys are new Method values with the same name.
  EXPECT_NE(ct->table[2].key.as_method().get(), t->table[2].key.as_method().get());
  EXPECT_EQ(*ct->table[2].key.as_method()->name, "self");
  EXPECT_EQ(ct->get(Value::text("k"))->as_str(), "v");

  // Writing through the copy shows that the inner table is separate: the original keeps its single
  // entry.
  ct->table[0].value.as_table()->add(Value(int64_t(9)));
  EXPECT_EQ(inner->table.size(), 1u);
  t->table.clear();  // break the cycles for the leak checker
  ct->table.clear();
}

TEST(DeepCopy, EveryReferenceKindIsCopied) {
  auto module_table = make_table();
  module_table->set_repr("<built-in module math>");
  auto fn = make_shared_ref<Function>(make_text("f"), TokenList{}, nullptr);
  auto bi = test::builtin("math", "sqrt");
  auto mod = make_shared_ref<Module>(make_text("util"));
  auto bytes = make_shared_ref<Object>("bytes", nullptr);
  const Value values[] = {Value(module_table), Value(fn), Value(bi), Value(mod), Value(bytes)};
  for (const Value& v : values) {
    Value c = deep_copy(v);
    EXPECT_EQ(c.kind(), v.kind());
    // Even functions and built-ins must come back as new objects, not as the same reference handed
    // on.
    EXPECT_NE(c.identity(), v.identity());
    EXPECT_EQ(display(c), display(v));
  }
  EXPECT_EQ(*deep_copy(Value(bi)).as_builtin()->module, "math");
  Value n = deep_copy(Value(int64_t(5)));
  EXPECT_EQ(n.as_int().small(), 5);
}

TEST(DeepCopy, SocketAnywhereInsideIsAHostFailure) {
  auto t = make_table();
  auto nested = make_table();
  // The socket sits two tables down, so looking at the argument alone would not find it.
  nested->add(Value(make_shared_ref<Object>("socket", nullptr)));
  t->add(Value(nested));
  EXPECT_THROW(deep_copy(Value(t)), HostFailure);
}

TEST(DeepCopy, DeepNestingNeedsNoRecursion) {
  auto root = make_table();
  TableRef cur = root;
  // Each new table becomes the only entry of the one before, a chain of 100000 links. A copy that
  // called itself once per level could run out of stack.
  for (int i = 0; i < 100000; ++i) {
    auto next = make_table();
    cur->add(Value(next));
    cur = next;
  }
  Value c = deep_copy(Value(root));
  size_t depth = 0;
  // The innermost table is empty and ends the walk, so the steps counted are the links.
  for (TableRef p = c.as_table(); !p->table.empty(); p = p->table[0].value.as_table()) ++depth;
  EXPECT_EQ(depth, 100000u);
}

}  // namespace
}  // namespace tarnel
