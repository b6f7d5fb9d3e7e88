/*
 * Checks the tables of the host modules against a hand-written list of expected members and
 * argument names. One test walks that list, looks each module up, builds its table and compares
 * the entries index by index, so a missing, extra or reordered member fails. The other tests check
 * that two builds share no values and that lookup rejects near-miss spellings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/builtin.h"
#include "core/display.h"
#include "core/table.h"
#include "driver/modules.h"

namespace tarnel {
namespace {

struct HostModule {
  std::string name;
  std::vector<std::string> members;
  // Parallel to members: the test reads arg_names[i] without a size check, so a new member needs a
  // list here too, even an empty one.
  std::vector<std::vector<std::string>> arg_names;  // one list per member
};

const std::vector<HostModule>& host_modules() {
  static const std::vector<HostModule> modules = {
      {"os",
       {"arch", "platform", "freemem", "endianness", "hostname", "release", "tmpdir", "totalmem",
        "uptime", "system"},
       {{}, {}, {}, {}, {}, {}, {}, {}, {}, {"command"}}},
      {"file",
       {"isexist", "read", "readlines", "new", "write", "append"},
       {{"file_name"},
        {"file_name"},
        {"file_name"},
        {"file_name"},
        {"file_name", "text"},
        {"file_name", "text"}}},
      {"date",
       {"year", "month", "day", "hour", "minute", "second", "microsecond", "UTCyear", "UTCmonth",
        "UTCday", "UTChour", "UTCminute", "UTCsecond", "UTCmicrosecond"},
       std::vector<std::vector<std::string>>(14)},
  };
  return modules;
}

TEST(HostModules, TablesHoldTheMembersInTheirOrder) {
  for (const HostModule& m : host_modules()) {
    SCOPED_TRACE(m.name);
    const ModuleDef* def = find_module(m.name);
    ASSERT_NE(def, nullptr);
    TableRef t = make_module_table(*def);
    EXPECT_EQ(display(Value(t)), "<built-in module " + m.name + ">");
    // Must stop the test on a mismatch, because the loop below indexes the table by the expected
    // count.
    ASSERT_EQ(t->table.size(), m.members.size());
    for (size_t i = 0; i < m.members.size(); ++i) {
      const auto e = t->table[i];
      ASSERT_TRUE(e.key.is_method());
      EXPECT_EQ(*e.key.as_method()->name, m.members[i]);
      ASSERT_TRUE(e.value.is_builtin());
      EXPECT_EQ(*e.value.as_builtin()->name(), m.members[i]);
      EXPECT_EQ(*e.value.as_builtin()->module, m.name);
      const BuiltinDef* op = find_builtin(m.name, m.members[i]);
      ASSERT_NE(op, nullptr);
      std::vector<std::string> args(op->arg_names.begin(), op->arg_names.end());
      EXPECT_EQ(args, m.arg_names[i]) << m.members[i];
    }
  }
}

TEST(HostModules, EveryLoadBuildsFreshValues) {
  TableRef first = make_module_table(*find_module("os"));
  TableRef second = make_module_table(*find_module("os"));
  EXPECT_NE(first, second);
  // Both tables are still alive here, so equal addresses would mean one shared builtin and not
  // reused memory.
  EXPECT_NE(first->table[0].value.as_builtin(), second->table[0].value.as_builtin());
}

TEST(HostModules, NamesAreMatchedExactly) {
  for (const char* name : {"OS", "Os", "File", "DATE", "date ", "trngui"})
    EXPECT_EQ(find_module(name), nullptr) << name;
}

}  // namespace
}  // namespace tarnel
