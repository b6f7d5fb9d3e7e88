/*
 * Calls the built-ins of the program module: the listings of variables and loaded modules, the
 * clock and the delay. The variable table, the module list and the interrupt flag they work on
 * belong to the whole process. The tests therefore work on a copy, count from what is already
 * there, or check that the state was reset.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/failures.h"
#include "core/display.h"
#include "core/runtime.h"
#include "driver/driver.h"
#include "support/call.h"

namespace tarnel {
namespace {

using namespace tarnel::test;

// Returns the names in the order the table holds them, which the order checks need. The keys have
// to be Method values, the kind setMethod stores.
std::vector<std::string> member_names(const Value& v) {
  std::vector<std::string> out;
  for (const auto& e : v.as_table()->table) {
    EXPECT_TRUE(e.key.is_method());
    out.push_back(*e.key.as_method()->name);
  }
  return out;
}

TEST(ProgramModule, LocalsAndGlobalsListBindingsInBindingOrder) {
  // Being a copy of the globals, this table may already hold names, so only the last two listed
  // are this test's own.
  VarTable local = global_vartable().copy();
  auto shared = make_table();
  local.set("zeta", Value(shared));
  local.set("alpha", Value(int64_t(1)));
  local.set("zeta", Value(shared));  // a later assignment keeps the first place

  Called locals = call("program", "locals", {num(1, 1)}, &local);
  ASSERT_TRUE(locals.ok());
  EXPECT_EQ(locals.line(), kCallLine);
  std::vector<std::string> names = member_names(locals.token().value);
  // Stops the test before size() - 2 could wrap around below zero.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "zeta");
  EXPECT_EQ(names.back(), "alpha");
  // Values are shared, not copied.
  EXPECT_EQ(locals.token().value.as_table()->getMethod("zeta")->as_table().get(), shared.get());

  // The local table is passed here too, yet the listing must come from the global one: the same
  // number of names, and no "alpha".
  Called globals = call("program", "globals", {}, &local);
  ASSERT_TRUE(globals.ok());
  EXPECT_EQ(globals.line(), kCallLine);
  EXPECT_EQ(member_names(globals.token().value).size(), global_vartable().vars().size());
  EXPECT_EQ(globals.token().value.as_table()->getMethod("alpha"), nullptr);
  EXPECT_FALSE(globals.token().value.as_table()->r.has_value());
}

TEST(ProgramModule, ModulesListsEveryLoadInOrder) {
  // Other loads may have filled the list already, so the expected keys start at this count.
  const size_t before = modules_added().size();
  modules_added().push_back(make_text("math"));
  modules_added().push_back(make_text("program"));
  modules_added().push_back(make_text("math"));
  Called r = call("program", "modules", {});
  // Cuts the three names off again before the first assertion, so a failing one cannot leave them
  // behind for later tests.
  modules_added().resize(before);
  ASSERT_TRUE(r.ok());
  const auto& entries = r.token().value.as_table()->table;
  ASSERT_EQ(entries.size(), before + 3);
  const char* want[] = {"math", "program", "math"};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(entries[before + k].key.as_int().small(), static_cast<int64_t>(before + k));
    EXPECT_EQ(entries[before + k].value.as_str(), want[k]);
  }
}

TEST(ProgramModule, ClockNeverGoesBack) {
  Called a = call("program", "clock", {num(5, 1)});
  // volatile keeps the compiler from dropping the loop, so some work lies between the two
  // readings. They may still be equal on a coarse clock.
  volatile double spin = 0;
  for (int k = 0; k < 100000; ++k) spin = spin + k;
  Called b = call("program", "clock", {});
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(a.token().value.is_dec());
  EXPECT_EQ(a.line(), kCallLine);
  EXPECT_LE(a.token().value.as_dec(), b.token().value.as_dec());
}

TEST(ProgramModule, Delay) {
  Called zero = call("program", "delay", {dec(0.0, 1)});
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(display(zero.token().value), "0");
  EXPECT_EQ(zero.line(), 1);
  Called missing = call("program", "delay", {});
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing.line(), kCallLine);
  Called brief = call("program", "delay", {dec(0.01, 1)});
  EXPECT_TRUE(brief.ok());

  expect_refusal(call("program", "delay", {str("1", 1)}),
                 {"operand type for delay argument must be a number", 1}, "text amount");
  // A number that cannot be waited for throws, while an argument of the wrong kind, as above, is a
  // script error.
  for (double bad : {-1.0, 1e300, std::nan("")})
    EXPECT_THROW(call("program", "delay", {dec(bad, 1)}), HostFailure) << bad;
  EXPECT_THROW(call("program", "delay", {num(*Integer::parse("1" + std::string(400, '0')), 1)}),
               HostFailure);
}

TEST(ProgramModule, DelayEndsAtAnInterrupt) {
  // Set before the call, so delay has to notice the flag itself instead of waiting out the 3600.
  interrupt_requested.store(true);
  EXPECT_THROW(call("program", "delay", {num(3600, 1)}), KeyboardInterrupt);
  // The flag must be cleared along with the throw, or the same request would interrupt whatever
  // checks it next.
  EXPECT_FALSE(interrupt_requested.load());
}

}  // namespace
}  // namespace tarnel
