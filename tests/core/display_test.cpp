// Display texts of tables, modules and objects.
#include "core/display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "base/failures.h"
#include "core/function.h"
#include "core/objects.h"
#include "core/table.h"

namespace tarnel {
namespace {

// Entries appear in the order they were added, whatever their kind: f comes before 'k'. Inside a
// table a text is quoted and its single quote escaped, while backslashes, double quotes and line
// breaks stay as they are.
TEST(TableDisplay, EntriesKeysAndNestedValues) {
  auto t = make_table();
  t->add(Value::text("a"));
  t->add(Value(2.5));
  t->setMethod("f", Value(make_shared_ref<Function>(make_text("f"), TokenList{}, nullptr)));
  t->set(Value::text("k"), Value::text("it's"));
  EXPECT_EQ(display(Value(t)), "{0 = 'a', 1 = 2.5, f = <function f>, 'k' = 'it\\'s'}");

  auto inner = make_table();
  inner->add(Value::text("back\\slash \"q\"\nline"));
  inner->setMethod("o", Value(make_shared_ref<Object>("addressFamily", nullptr)));
  auto outer = make_table();
  outer->set(Value(int64_t(-3)), Value(inner));
  outer->set(Value(1e16), Value(make_table()));
  EXPECT_EQ(display(Value(outer)),
            "{-3 = {0 = 'back\\slash \"q\"\nline', o = <object addressFamily>}, 1e+16 = {}}");

  // A fixed display text hides the entries, which stay reachable.
  inner->set_repr("<built-in module math>");
  EXPECT_EQ(display(Value(outer)), "{-3 = <built-in module math>, 1e+16 = {}}");
  EXPECT_NE(inner->getMethod("o"), nullptr);
}

TEST(TableDisplay, TablesThatHoldThemselvesFailInOrder) {
  auto self = make_table();
  self->add(Value(self));
  // The display must notice that it is back in a table it is still writing and throw, not recurse
  // until the stack runs out.
  EXPECT_THROW(display(Value(self)), HostFailure);
  self->table.clear();  // break the cycle for the leak checker
  auto a = make_table();
  auto b = make_table();
  a->add(Value(b));
  b->add(Value(a));
  EXPECT_THROW(display(Value(a)), HostFailure);
  // The same table twice side by side is no cycle.
  auto shared = make_table();
  shared->add(Value(int64_t(1)));
  auto twice = make_table();
  twice->add(Value(shared));
  twice->add(Value(shared));
  EXPECT_EQ(display(Value(twice)), "{0 = {0 = 1}, 1 = {0 = 1}}");
  // Dropping the link from b to a is enough: a is then freed when its handle goes, and b after it.
  b->table.clear();  // break the cycle for the leak checker
}

TEST(TableDisplay, ModulesAndObjects) {
  // The working directory belongs to the whole process, so it is saved here and restored below for
  // the tests that run later.
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  Module m(make_text("util"));
  EXPECT_EQ(m.display(), "<module util from '" + std::string(old) + "/util.trn'");
  ASSERT_EQ(chdir("/"), 0);
  // The directory and "/m.trn" are simply joined, so the root directory gives two slashes.
  EXPECT_EQ(display(Value(make_shared_ref<Module>(make_text("m")))), "<module m from '//m.trn'");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(display(Value(make_shared_ref<Object>("socket", nullptr))), "<object socket>");
}

}  // namespace
}  // namespace tarnel
