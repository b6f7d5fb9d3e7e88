/*
 * Runs load statements built by hand through execute_load and checks what each leaves behind: the
 * variables bound in vars_, the names appended to the list that modules_added() returns, and the
 * status or exception. That list outlives a single test, so the fixture notes its length first and
 * cuts it back afterwards, and the tests look only at names added since. A missing module comes
 * back as an error status, while a module file that exists but cannot be read throws HostFailure.
 */
#include "core/load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "base/failures.h"
#include "core/builtin.h"
#include "core/display.h"
#include "core/runtime.h"
#include "core/vartable.h"
#include "driver/driver.h"
#include "support/scratch.h"

namespace tarnel {
namespace {

// Runs each test in an empty working directory, so that no stray module file is found.
class Load : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    before_ = modules_added().size();
  }
  // Leaves the scratch directory while dir_ still exists, since gtest calls TearDown before it
  // destroys the fixture.
  void TearDown() override {
    modules_added().resize(before_);
    std::filesystem::current_path(old_);
  }

  // Numbers the names' positions 1, 2, 3 and so on, so that an error's line tells which name
  // failed. Calls within a test share vars_, so a later load meets what an earlier one bound.
  Status load(std::initializer_list<const char*> names) {
    AST node{};
    node.type = NodeKind::LoadStatement;
    long ln = 1;
    for (const char* n : names)
      node.parts().names.emplace_back(TokType::Id, Value::text(n),
                                      make_ref<Position>(ln++, make_text("main.trn")));
    // An empty program will do, as the node goes straight to execute_load.
    std::vector<AST> ast;
    Interpreter interp(ast, log_, make_ref<Context>(make_text("main")), vars_);
    return execute_load(node, interp);
  }

  std::vector<std::string> loaded_since() const {
    std::vector<std::string> out;
    for (size_t i = before_; i < modules_added().size(); ++i) out.push_back(*modules_added()[i]);
    return out;
  }

  VarTable vars_;
  LogRef log_ = make_log();
  test::ScratchDir dir_;
  std::filesystem::path old_;
  size_t before_ = 0;
};

// Reads each key as a method, so the table must hold members alone. Names come in entry order,
// which the caller compares too.
std::vector<std::string> member_names(const Table& t) {
  std::vector<std::string> out;
  for (const auto& e : t.table) out.push_back(*e.key.as_method()->name);
  return out;
}

TEST_F(Load, BuiltInModulesHoldTheirMembersInOrder) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* module;
    Names members;
  } cases[] = {
      {"math", {"abs",    "acos",  "asin", "atan",  "atan2", "ceil", "cos",   "cosh", "deg",
                "exp",    "floor", "fmod", "frexp", "ldexp", "log",  "log10", "modf", "rad",
                "random", "round", "sin",  "sinh",  "sqrt",  "tan",  "tanh",  "pi"}},
      {"string", {"count", "getchar", "replace", "lower", "upper", "reverse", "split", "sub"}},
      {"table",
       {"set", "append", "remove", "delattr", "setattr", "getattr", "clear", "clone", "foreach",
        "isvaluein"}},
      {"program", {"clock", "exit", "delay", "globals", "locals", "modules"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(load({c.module}).ok()) << c.module;
    const Value* v = vars_.get(c.module);
    ASSERT_TRUE(v && v->is_table()) << c.module;
    const Table& t = *v->as_table();
    EXPECT_EQ(member_names(t), c.members) << c.module;
    EXPECT_EQ(display(*v), std::string("<built-in module ") + c.module + ">");
    for (const auto& e : t.table) {
      // pi is a plain decimal, not a function, so it is passed over here and checked after the
      // loop.
      if (!e.value.is_builtin()) continue;
      EXPECT_EQ(*e.value.as_builtin()->name(), *e.key.as_method()->name);
      EXPECT_EQ(*e.value.as_builtin()->module, c.module);
      EXPECT_NE(e.value.as_builtin()->def, nullptr) << *e.key.as_method()->name;
    }
  }
  const Value* pi = vars_.get("math")->as_table()->getMethod("pi");
  ASSERT_TRUE(pi && pi->is_dec());
  EXPECT_EQ(pi->as_dec(), 3.141592653589793);
  EXPECT_EQ(loaded_since(), (Names{"math", "string", "table", "program"}));
}

TEST_F(Load, EveryLoadBuildsAFreshTable) {
  ASSERT_TRUE(load({"math"}).ok());
  // Holding a reference keeps the first table alive once vars_ is bound to the second, so the two
  // cannot share an address by reuse.
  TableRef first = vars_.get("math")->as_table();
  first->setMethod("extra", Value(int64_t(1)));
  ASSERT_TRUE(load({"math"}).ok());
  TableRef second = vars_.get("math")->as_table();
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(second->getMethod("extra"), nullptr);
  EXPECT_EQ(loaded_since(), (std::vector<std::string>{"math", "math"}));
  ASSERT_TRUE(load({}).ok());
  EXPECT_EQ(loaded_since().size(), 2u);
}

TEST_F(Load, AMissingScriptModuleStopsTheStatementAtItsName) {
  Status st = load({"math", "x", "string"});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error()->details, "no module name 'x'");
  EXPECT_EQ(st.error()->pos->ln, 2);
  // Names before the failing one stay bound and recorded; those after it are not reached.
  EXPECT_NE(vars_.get("math"), nullptr);
  EXPECT_EQ(vars_.get("x"), nullptr);
  EXPECT_EQ(vars_.get("string"), nullptr);
  EXPECT_EQ(loaded_since(), std::vector<std::string>{"math"});
}

TEST_F(Load, OnlyExactBuiltInNamesAreBuiltIn) {
  for (const char* name : {"Math", "trngui", "OS"}) {
    Status st = load({name});
    ASSERT_FALSE(st.ok()) << name;
    EXPECT_EQ(st.error()->details, std::string("no module name '") + name + "'");
  }
  EXPECT_TRUE(loaded_since().empty());
}

TEST_F(Load, AModuleFileThatCannotBeReadIsTheHostsFailure) {
  std::filesystem::create_directory("folder.trn");
  EXPECT_THROW(load({"folder"}).ok(), HostFailure);
  // The byte E9 opens a three-byte UTF-8 sequence that the quote after it cannot continue, so the
  // text is not valid UTF-8.
  dir_.write("latin.trn", "print 'caf\xE9'\n");
  EXPECT_THROW(load({"latin"}).ok(), HostFailure);
  EXPECT_EQ(vars_.get("folder"), nullptr);
  EXPECT_EQ(vars_.get("latin"), nullptr);
  EXPECT_TRUE(loaded_since().empty());
}

}  // namespace
}  // namespace tarnel
