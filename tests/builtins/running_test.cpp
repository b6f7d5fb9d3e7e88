/*
 * Tests two built-ins that run other code: fcall, which calls a function value with arguments
 * taken from a table, and exec, here only for its refusals. fcall answers with a table that has 1
 * at key 0 and the result at key 1, or 0 and the error message if the called function failed. Only
 * wrong arguments to fcall itself come back as an error.
 */
#include <gtest/gtest.h>

#include "core/builtin.h"
#include "core/display.h"
#include "core/table.h"
#include "support/call.h"

namespace tarnel {
namespace {

using namespace tarnel::test;

// Wraps a built-in in the kind of token fcall takes as its first argument.
Token member(const char* module, const char* name, long ln) {
  return Token(TokType::BuiltinFunc, Value(test::builtin(module, name)), at(ln));
}

TEST(Fcall, TurnsTheCallIntoATableOfTwo) {
  struct Case {
    const char* what;
    std::vector<Token> args;
    const char* shown;
  } cases[] = {
      {"success",
       {member("string", "upper", 1), tab(table_of({Value::text("abc")}), 2)},
       "{0 = 1, 1 = 'ABC'}"},
      {"the number 0 stands for no arguments",
       {member("string", "upper", 1), num(0, 2)},
       "{0 = 0, 1 = 'operand type for upper must be a string'}"},
      {"a missing second argument too", {member("math", "sqrt", 1)}, "{0 = 1, 1 = 0.0}"},
      {"0.0 as well", {member("math", "sqrt", 1), dec(0.0, 2)}, "{0 = 1, 1 = 0.0}"},
      {"an error becomes a value",
       {member("math", "sqrt", 1), tab(table_of({Value(-4)}), 2)},
       "{0 = 0, 1 = 'math domain error'}"},
      {"keys 0 to n - 1, 1.0 equal to 1",
       {member("string", "sub", 1),
        [] {
          // The keys go in as 2, 1.0 and 0, so the arguments have to be fetched by key and not in
          // stored order. sub then gets "hello", 1 and 3 and gives 'el'.
          auto t = make_table();
          t->set(Value(2), Value(3));
          t->set(Value(1.0), Value(1));
          t->set(Value(0), Value::text("hello"));
          return tab(t, 2);
        }()},
       "{0 = 1, 1 = 'el'}"},
      {"an index the table lacks passes 0",
       {member("string", "getchar", 1),
        [] {
          // Two entries mean that keys 0 and 1 are read. The second entry is a member, not key 1,
          // so getchar gets 0 there and gives 'x', not the character at 2.
          auto t = make_table();
          t->set(Value(0), Value::text("xyz"));
          t->setMethod("m", Value(2));
          return tab(t, 2);
        }()},
       "{0 = 1, 1 = 'x'}"},
  };
  for (auto& c : cases) {
    Called r = call("", "fcall", c.args);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.message();
    EXPECT_EQ(r.token().type, TokType::Table) << c.what;
    EXPECT_EQ(display(r.token().value), c.shown) << c.what;
    EXPECT_EQ(r.line(), kCallLine) << c.what;  // at the call, not at an argument
  }
}

// These mistakes are fcall's own, so they are not turned into a table. Each is reported at the
// argument at fault, or at the call if that argument is missing. The number 0 may stand for the
// argument table, but neither 1 nor the text "0" may.
TEST(Fcall, ArgumentErrors) {
  struct Case {
    const char* what;
    std::vector<Token> args;
    Refusal want;
  } cases[] = {
      {"a number to call",
       {num(5, 1)},
       {"operand type for fcall argument #1 must be a function", 1}},
      {"nothing to call", {}, {"operand type for fcall argument #1 must be a function", kCallLine}},
      {"a text for the arguments",
       {member("string", "upper", 1), str("ab", 2)},
       {"operand type for fcall argument #2 must be a table", 2}},
      {"a number other than 0",
       {member("string", "upper", 1), num(1, 2)},
       {"operand type for fcall argument #2 must be a table", 2}},
      {"the text 0",
       {member("string", "upper", 1), str("0", 2)},
       {"operand type for fcall argument #2 must be a table", 2}},
  };
  for (auto& c : cases) expect_refusal(call("", "fcall", c.args), c.want, c.what);
}

// A missing argument is refused with the same message as a number, but at the call, as there is no
// argument to point to.
TEST(Exec, RefusesANonText) {
  expect_refusal(call("", "exec", {num(5, 1)}), {"operand type for exec must be a string", 1},
                 "number");
  expect_refusal(call("", "exec", {}), {"operand type for exec must be a string", kCallLine},
                 "missing");
}

}  // namespace
}  // namespace tarnel
