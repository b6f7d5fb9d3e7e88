/*
 * Calls the table module's functions through call() and checks the token that comes back, the
 * table left behind, and the text and line of a refusal. Argument tokens carry line numbers, as a
 * rule 1 for the first and 2 for the second, so an expected line tells which argument a result or
 * refusal was placed at. The test's TableRef and the token passed in share one table, which is how
 * a change made inside a call becomes visible here. Contents are compared as display() texts,
 * which show entry order and tell a member (a = 30) from a text key ('a' = 1).
 */
#include <gtest/gtest.h>

#include "base/failures.h"
#include "core/builtin.h"
#include "core/display.h"
#include "core/function.h"
#include "core/objects.h"
#include "support/call.h"

namespace tarnel {
namespace {

using namespace tarnel::test;

Value i(int64_t v) { return Value(v); }
Value s(const char* v) { return Value::text(v); }

// {10, 20, a = 30}
TableRef sample() {
  // The two plain values get keys 0 and 1 and the member comes third, so the table counts three
  // entries; the append rows below depend on that count. A new table is built on every call, so a
  // caller may change it freely.
  auto t = table_of({i(10), i(20)});
  t->setMethod("a", i(30));
  return t;
}

TEST(TableModule, ChangesAreMadeInPlace) {
  struct Case {
    const char* what;
    const char* member;
    // A function rather than a ready list, because the token must hold the very table that is
    // displayed after the call, and that table is made anew for each row.
    std::function<std::vector<Token>(const TableRef&)> args;
    const char* result;
    const char* after;
  } cases[] = {
      {"set replaces by value equality, keeping the key", "set",
       [](auto& t) {
         // 1.0 finds the entry under 1 because the two are equal as numbers. The old key stays, so
         // the display shows 1 = 5 and not a second entry or a key written 1.0.
         return std::vector{tab(t, 1), dec(1.0, 2), num(5, 3)};
       },
       "0", "{0 = 10, 1 = 5, a = 30}"},
      {"set beside a member adds a plain entry", "set",
       [](auto& t) {
         // A text key and a member of the same name live side by side: a = 30 stays untouched and
         // 'a' = 1 goes to the end.
         return std::vector{tab(t, 1), str("a", 2), num(1, 3)};
       },
       "0", "{0 = 10, 1 = 20, a = 30, 'a' = 1}"},
      {"set with a missing value stores 0", "set",
       [](auto& t) {
         return std::vector{tab(t, 1), num(7, 2)};
       },
       "0", "{0 = 10, 1 = 20, a = 30, 7 = 0}"},
      {"append keys by the count, members included", "append",
       [](auto& t) {
         // Three entries give the new key 3, although 2 is free: the key is not one past the
         // highest number in use.
         return std::vector{tab(t, 1), str("x", 2)};
       },
       "0", "{0 = 10, 1 = 20, a = 30, 3 = 'x'}"},
      {"append without a value adds 0", "append", [](auto& t) { return std::vector{tab(t, 1)}; },
       "0", "{0 = 10, 1 = 20, a = 30, 3 = 0}"},
      {"remove gives the value and leaves the keys", "remove",
       [](auto& t) {
         return std::vector{tab(t, 1), num(0, 2)};
       },
       "10", "{1 = 20, a = 30}"},
      {"remove of a missing key gives 0 and changes nothing", "remove",
       [](auto& t) {
         return std::vector{tab(t, 1), num(5, 2)};
       },
       "0", "{0 = 10, 1 = 20, a = 30}"},
      {"remove of a huge key finds nothing", "remove",
       [](auto& t) {
         // Ten to the thirtieth does not fit in 64 bits. It must count as an absent key, not be
         // cut down to a small number that could hit a real entry.
         return std::vector{tab(t, 1), num(*Integer::parse("1" + std::string(30, '0')), 2)};
       },
       "0", "{0 = 10, 1 = 20, a = 30}"},
      {"delattr takes the member out", "delattr",
       [](auto& t) {
         return std::vector{tab(t, 1), str("a", 2)};
       },
       "1", "{0 = 10, 1 = 20}"},
      {"delattr of a missing member gives 0", "delattr",
       [](auto& t) {
         return std::vector{tab(t, 1), str("b", 2)};
       },
       "0", "{0 = 10, 1 = 20, a = 30}"},
      {"setattr replaces a member in its place", "setattr",
       [](auto& t) {
         return std::vector{tab(t, 1), str("a", 2), num(2, 3)};
       },
       "0", "{0 = 10, 1 = 20, a = 2}"},
      {"setattr adds a missing member", "setattr",
       [](auto& t) {
         return std::vector{tab(t, 1), str("b", 2), str("v", 3)};
       },
       "0", "{0 = 10, 1 = 20, a = 30, b = 'v'}"},
      {"getattr reads a member", "getattr",
       [](auto& t) {
         return std::vector{tab(t, 1), str("a", 2)};
       },
       "30", "{0 = 10, 1 = 20, a = 30}"},
      {"getattr of a missing member gives 0", "getattr",
       [](auto& t) {
         return std::vector{tab(t, 1), str("zz", 2)};
       },
       "0", "{0 = 10, 1 = 20, a = 30}"},
      {"clear empties the table", "clear", [](auto& t) { return std::vector{tab(t, 1)}; }, "0",
       "{}"},
      {"isvaluein finds a member's value", "isvaluein",
       [](auto& t) {
         return std::vector{num(30, 1), tab(t, 2)};
       },
       "1", "{0 = 10, 1 = 20, a = 30}"},
      {"isvaluein compares numbers across kinds", "isvaluein",
       [](auto& t) {
         return std::vector{dec(20.0, 1), tab(t, 2)};
       },
       "1", "{0 = 10, 1 = 20, a = 30}"},
      {"isvaluein never matches a text to a number", "isvaluein",
       [](auto& t) {
         return std::vector{str("10", 1), tab(t, 2)};
       },
       "0", "{0 = 10, 1 = 20, a = 30}"},
  };
  for (auto& c : cases) {
    TableRef t = sample();
    Called r = call("table", c.member, c.args(t));
    // A refused call ends the whole test here, so the checks below can rely on there being a
    // token.
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.message();
    EXPECT_EQ(display(r.token().value), c.result) << c.what;
    EXPECT_EQ(r.line(), 1) << c.what;
    EXPECT_EQ(display(Value(t)), c.after) << c.what;
  }
}

TEST(TableModule, AppendAfterAKeyedEntryDuplicatesTheKey) {
  auto t = make_table();
  // One entry under key 1 makes the count 1, so the append that follows picks key 1 as well and
  // does not look whether it is taken.
  t->set(i(1), s("first"));
  ASSERT_TRUE(call("table", "append", {tab(t, 1), str("second", 2)}).ok());
  EXPECT_EQ(display(Value(t)), "{1 = 'first', 1 = 'second'}");
  // With two entries under key 1, remove takes out just the earlier one; the later one can then be
  // reached under the same key.
  Called r = call("table", "remove", {tab(t, 1), num(1, 2)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.token().value.as_str(), "first");
  EXPECT_EQ(display(Value(t)), "{1 = 'second'}");
}

TEST(TableModule, StoredValuesComeBackAsTheirOwnTokens) {
  auto inner = table_of({i(1)});
  // The text is three characters long: a, a backslash and n. Decoding it again on the way out
  // would turn the last two into a line break.
  auto t = table_of({Value(inner), s("a\\n")});
  t->setMethod("f", Value(test::builtin("", "print")));
  Called table_entry = call("table", "remove", {tab(t, 1), num(0, 2)});
  ASSERT_TRUE(table_entry.ok());
  EXPECT_EQ(table_entry.token().type, TokType::Table);
  // The same table object must come back, not an equal copy, so the pointers are compared.
  EXPECT_EQ(table_entry.token().value.as_table().get(), inner.get());
  // Removing key 0 did not renumber the rest, so the text is still found under 1.
  Called text_entry = call("table", "remove", {tab(t, 1), num(1, 2)});
  ASSERT_TRUE(text_entry.ok());
  EXPECT_EQ(text_entry.token().type, TokType::Str);
  EXPECT_FALSE(text_entry.token().literal);
  EXPECT_EQ(text_entry.token().value.as_str(), "a\\n");  // wrapped, not decoded
  Called member = call("table", "getattr", {tab(t, 1), str("f", 2)});
  ASSERT_TRUE(member.ok());
  EXPECT_EQ(member.token().type, TokType::BuiltinFunc);
}

TEST(TableModule, ClearKeepsAModuleDisplayText) {
  auto t = table_of({i(1)});
  t->set_repr("<built-in module math>");
  ASSERT_TRUE(call("table", "clear", {tab(t, 1)}).ok());
  // The fixed display text hides the entries, so display() cannot show whether they are gone; the
  // entries themselves have to be looked at.
  EXPECT_TRUE(t->table.empty());
  EXPECT_EQ(display(Value(t)), "<built-in module math>");
}

TEST(TableModule, CloneIsDeep) {
  auto inner = table_of({i(1)});
  auto t = table_of({Value(inner)});
  // The table now holds itself as a member, so a clone that followed members without remembering
  // tables already copied would never end.
  t->setMethod("me", Value(t));
  Called r = call("table", "clone", {tab(t, 1)});
  ASSERT_TRUE(r.ok());
  const TableRef& c = r.token().value.as_table();
  EXPECT_NE(c.get(), t.get());
  // The copied member must lead to the clone itself; leading back to t would tie the copy to its
  // source.
  EXPECT_EQ(c->getMethod("me")->as_table().get(), c.get());
  // Adding 9 to the clone's nested table must leave the source's nested table with its single
  // entry.
  c->table[0].value.as_table()->add(i(9));
  EXPECT_EQ(inner->table.size(), 1u);
  // The clone's nested table is another table: isvaluein does not find it in the clone.
  Called found = call("table", "isvaluein", {tab(inner, 1), tab(c, 2)});
  EXPECT_EQ(found.token().value.as_int().small(), 0);
  t->table.clear();  // break the cycles for the leak checker
  c->table.clear();

  auto with_socket = table_of({Value(make_shared_ref<Object>("socket", nullptr))});
  // An object inside the table cannot be cloned, and this leaves call() as a HostFailure exception
  // instead of coming back as a refusal in the result.
  EXPECT_THROW(call("table", "clone", {tab(with_socket, 1)}), HostFailure);
}

TEST(TableModule, ForeachOverAnEmptyTableCallsNothing) {
  // A built-in would be refused; an empty table is walked without any call at all.
  Called r =
      call("table", "foreach",
           {tab(make_table(), 1),
            Token(TokType::Func,
                  Value(make_shared_ref<Function>(make_text("f"), TokenList{}, nullptr)), at(2))});
  // The function token satisfies the check on argument #2, so what is tested is the walk itself:
  // no entries, no call, and a plain 0 as result.
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(display(r.token().value), "0");
}

TEST(TableModule, ArgumentErrorsAreReportedAtTheFirstArgument) {
  // One table serves all rows, which works because a refused call must leave it as it was; the
  // loop checks that after each row.
  auto t = sample();
  auto print = Value(test::builtin("", "print"));
  struct Case {
    const char* member;
    std::vector<Token> args;
    Refusal want;
  } cases[] = {
      {"set", {num(1, 1)}, {"operand type for set argument #1 must be a table", 1}},
      {"set",
       {tab(t, 1), tab(t, 2)},
       {"operand type for set argument #2 must be a string or number", 1}},
      {"append", {}, {"operand type for append argument must be a table", kCallLine}},
      {"append", {str("t", 1)}, {"operand type for append argument must be a table", 1}},
      {"remove", {num(0, 1)}, {"operand type for remove argument #1 must be a table", 1}},
      {"remove",
       {tab(t, 1), str("a", 2)},
       {"operand type for remove argument #2 must be a number", 1}},
      {"remove",
       {tab(t, 1), dec(1.0, 2)},
       {"operand type for remove argument #2 must be a integer", 1}},
      {"delattr", {num(0, 1)}, {"operand type for delattr argument #1 must be a table", 1}},
      {"delattr",
       {tab(t, 1), num(0, 2)},
       {"operand type for delattr argument #2 must be a string", 1}},
      {"setattr", {num(0, 1)}, {"operand type for setattr argument #1 must be a table", 1}},
      {"setattr",
       {tab(t, 1), num(0, 2)},
       {"operand type for setattr argument #2 must be a string", 1}},
      {"getattr", {num(0, 1)}, {"operand type for getattr argument #1 must be a table", 1}},
      {"getattr", {tab(t, 1)}, {"operand type for getattr argument #2 must be a string", 1}},
      {"clear", {num(0, 1)}, {"operand type for clear argument must be a table", 1}},
      {"clone", {str("x", 1)}, {"operand type for clone argument must be a table", 1}},
      {"foreach", {num(0, 1)}, {"operand type for foreach argument #1 must be a table", 1}},
      {"foreach",
       {tab(t, 1), Token(TokType::BuiltinFunc, print, at(2))},
       {"operand type for foreach argument #2 must be a function", 1}},
      {"isvaluein",
       {num(5, 1), num(3, 2)},
       {"operand type for isvaluein argument #2 must be a table", 1}},
  };
  for (auto& c : cases) {
    expect_refusal(call("table", c.member, c.args), c.want, c.member);
    EXPECT_EQ(display(Value(t)), "{0 = 10, 1 = 20, a = 30}") << c.member << " changed the table";
  }
}

}  // namespace
}  // namespace tarnel
