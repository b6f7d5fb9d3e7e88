// A list keyed 0..n-1 in order holds its values alone until an entry breaks that order. Each
// such list is checked against a twin holding the same entries as keys and values: whatever
// edit comes, both must read, find and print alike, and the list must change form exactly at
// the first entry that breaks the order.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/table.h"
#include "support/table_checks.h"

namespace tarnel {
namespace {

using test::position;
using test::same_key;

// Makes t hold its entries as keys and values: a member added and taken off again.
void hold_keys(Table& t) {
  // A member key has no place in a list of values alone, so pushing one forces the form with keys.
  // Erasing it removes the entry but does not bring the old form back.
  t.table.push_back(TableEntry{Value(make_shared_ref<Method>(make_text("gone"))), Value()});
  t.table.erase(t.table.end() - 1);
}

// add keys each value by the current count, so n = 3 gives keys 0, 1, 2 with values 0, 10, 20. The
// form is forced while the list is still empty, so the twin's entries are added in that form.
TableRef list_of(size_t n, bool keys) {
  TableRef t = make_table();
  if (keys) hold_keys(*t);
  for (size_t i = 0; i < n; ++i) t->add(Value(int64_t(i * 10)));
  return t;
}

// Entries, both ways of walking them, lookups, density and display agree.
::testing::AssertionResult twins(const TableRef& a, const TableRef& b) {
  const TableEntries& x = a->table;
  const TableEntries& y = b->table;
  if (x.size() != y.size())
    return ::testing::AssertionFailure() << "size " << x.size() << " against " << y.size();
  size_t i = 0;
  for (auto it = x.begin(); it != x.end(); ++it, ++i) {
    // The entry is taken by value, as a list of values alone has no stored key to refer to. Its
    // value must still be the stored one, which the address comparison below proves.
    const auto e = *it;
    const auto f = y[i];
    if (!same_key(e.key, f.key) || !values_equal(e.value, f.value) || &e.value != &x.value_at(i))
      return ::testing::AssertionFailure() << "entry " << i << " differs";
    // plain_at must give null exactly for members, so the two queries have to be opposites of each
    // other.
    if (x.member_at(i) != e.key.is_method() || (x.plain_at(i) == nullptr) != e.key.is_method())
      return ::testing::AssertionFailure() << "entry " << i << " misread as member or not";
  }
  if (x.dense() != y.dense() || x.members() != y.members())
    return ::testing::AssertionFailure() << "density or member count differs";
  // Runs from one below the first position to one past the next: for 3 entries, -1 to 4. Each
  // number is tried as integer, decimal and text, since 2 and 2.0 find the same key while the text
  // 2 is a key of its own.
  for (int64_t k = -1; k <= int64_t(x.size()) + 1; ++k) {
    for (const Value& key : {Value(k), Value(double(k)), Value::text(std::to_string(k))})
      if (position(*a, a->get(key)) != position(*b, b->get(key)))
        return ::testing::AssertionFailure() << "lookup of " << display(key) << " differs";
  }
  for (const char* name : {"m", "n", "gone"})
    if (position(*a, a->getMethod(name)) != position(*b, b->getMethod(name)))
      return ::testing::AssertionFailure() << "member " << name << " found elsewhere";
  const std::string da = display(Value(a)), db = display(Value(b));
  if (da != db) return ::testing::AssertionFailure() << da << " against " << db;
  return ::testing::AssertionSuccess();
}

Value member_key(const char* name) { return Value(make_shared_ref<Method>(make_text(name))); }

struct Edit {
  const char* what;
  std::function<void(Table&)> apply;
  bool keeps_values;  // whether a list of values alone stays one
};

// n is the size before the edit, so n is the next position and n - 1 the last. It must be at least
// 3: some edits use entry 2, and removing key 1 must hit the middle.
std::vector<Edit> edits(int64_t n) {
  return {
      {"add", [](Table& t) { t.add(Value::text("v")); }, true},
      {"set under the next position", [n](Table& t) { t.set(Value(n), Value::text("v")); }, true},
      {"set_copy under the next position",
       [n](Table& t) { t.set_copy(Value(n), Value::text("v")); }, true},
      {"set over an entry", [](Table& t) { t.set(Value(int64_t(2)), Value::text("v")); }, true},
      {"set by a decimal over an entry", [](Table& t) { t.set(Value(2.0), Value::text("v")); },
       true},
      {"pushed under the next position",
       [n](Table& t) {
         t.table.push_back(TableEntry{Value(n), Value::text("v")});
       },
       true},
      {"removal of the last entry", [n](Table& t) { t.remove(Value(n - 1)); }, true},
      {"erase of the last entry", [](Table& t) { t.table.erase(t.table.end() - 1); }, true},
      {"member", [](Table& t) { t.setMethod("m", Value::text("v")); }, false},
      {"member pushed",
       [](Table& t) {
         t.table.push_back(TableEntry{member_key("n"), Value()});
       },
       false},
      {"text key", [](Table& t) { t.set(Value::text("2"), Value::text("v")); }, false},
      {"decimal under the next position",
       [n](Table& t) { t.set(Value(double(n)), Value::text("v")); }, false},
      {"decimal pushed under the next position",
       [n](Table& t) {
         // The key equals its position, but a list of values alone would read it back as an
         // integer, so the decimal has to be stored.
         t.table.push_back(TableEntry{Value(double(n)), Value::text("v")});
       },
       false},
      {"key past the next position", [n](Table& t) { t.set(Value(n + 1), Value::text("v")); },
       false},
      {"negative key", [](Table& t) { t.set(Value(int64_t(-1)), Value::text("v")); }, false},
      {"big key", [](Table& t) { t.set(Value(Integer::from_double(std::ldexp(1.0, 70))), 1); },
       false},
      {"key already held pushed",
       [](Table& t) {
         // Unlike set, a push does not look for the key first, so key 1 now stands at positions 1
         // and n.
         t.table.push_back(TableEntry{Value(int64_t(1)), Value::text("v")});
       },
       false},
      {"removal in the middle", [](Table& t) { t.remove(Value(int64_t(1))); }, false},
      {"erase of the first entry", [](Table& t) { t.table.erase(t.table.begin()); }, false},
      // Key and value read from the list itself while it changes form, and maybe grows.
      {"pair made of its own entries",
       [](Table& t) { t.table.emplace_back(t.table[0].key, t.table.back().value); }, false},
      {"pair made of its own value",
       [](Table& t) { t.table.emplace_back(Value::text("k"), t.table.value_at(0)); }, false},
  };
}

class TableFormEdits : public ::testing::TestWithParam<int> {};

TEST_P(TableFormEdits, EachFirstEditChangesFormOnlyWhenItBreaksTheOrder) {
  const int64_t n = GetParam();
  for (const Edit& edit : edits(n)) {
    SCOPED_TRACE(edit.what);
    TableRef a = list_of(size_t(n), false), b = list_of(size_t(n), true);
    ASSERT_TRUE(a->table.values_only());
    ASSERT_FALSE(b->table.values_only());
    ASSERT_TRUE(twins(a, b));
    edit.apply(*a);
    edit.apply(*b);
    EXPECT_EQ(a->table.values_only(), edit.keeps_values);
    ASSERT_TRUE(twins(a, b));
    // The next entries follow either way; a copy keeps the form and the entries.
    a->add(Value::text("after"));
    b->add(Value::text("after"));
    a->setMethod("m", Value::text("late"));
    b->setMethod("m", Value::text("late"));
    ASSERT_TRUE(twins(a, b));
    // The member m has given a its keys by now whatever the edit was, so this copies the form with
    // keys; copies of values alone come up in the random edits below.
    TableRef ca = make_shared_ref<Table>(*a), cb = make_shared_ref<Table>(*b);
    EXPECT_EQ(ca->table.values_only(), a->table.values_only());
    ASSERT_TRUE(twins(ca, cb));
    ASSERT_TRUE(twins(ca, a));
    // Cleared, a list holds values alone again, whatever it held.
    a->table.clear();
    EXPECT_TRUE(a->table.values_only());
    EXPECT_TRUE(a->table.dense());
    for (int64_t i = 0; i < n; ++i) a->add(Value(i * 10));
    ASSERT_TRUE(twins(a, list_of(size_t(n), true)));
  }
}

// A list of texts written over another keeps none of the old keys, members or order.
TEST_P(TableFormEdits, TextsWrittenOverAnyListAreAListOfValues) {
  const int64_t n = GetParam();
  for (const Edit& edit : edits(n)) {
    SCOPED_TRACE(edit.what);
    TableRef a = list_of(size_t(n), false);
    edit.apply(*a);
    // Three texts go over lists of 2 to 41 entries, so the rewrite has to grow some and shrink
    // others.
    a->table.rewrite_texts(3, [](size_t k, std::string& to) { to = "t" + std::to_string(k); });
    EXPECT_TRUE(a->table.values_only());
    TableRef b = make_table();
    hold_keys(*b);
    for (int k = 0; k < 3; ++k) b->add(Value::text("t" + std::to_string(k)));
    ASSERT_TRUE(twins(a, b));
    EXPECT_EQ(a->getMethod("m"), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TableFormEdits, ::testing::Values(3, 8, 32, 40));

// Random edits on a list and its twin; the list holds values alone exactly while every entry
// since it was last emptied came under the next position and nothing but the last was taken.
TEST(TableForms, TwinsAgreeUnderRandomEdits) {
  // The fixed seed and the plain remainder make the same edits come on every run, so a failing
  // step can be repeated.
  std::mt19937 rng(77031);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  size_t steps_as_values = 0, steps_as_pairs = 0;
  for (int round = 0; round < 30; ++round) {
    TableRef a = make_table(), b = make_table();
    hold_keys(*b);
    bool in_order = true;
    // Round 0 makes every step odd, as pick(1) is 0; round 29 only about one in 436. Early rounds
    // soon lose the values form, later ones tend to keep it for long.
    const int odd_every = 1 + round * 15;
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
      const int64_t n = int64_t(a->table.size());
      const bool odd = pick(odd_every) == 0;
      const Value v = pick(5) ? Value(int64_t(step)) : Value::text("s" + std::to_string(step));
      switch (pick(8)) {
        case 0:
        case 1:
          a->add(v);
          b->add(v);
          break;
        case 2: {
          Value key = odd ? (pick(2) ? Value(double(n)) : Value::text("k"))
                          : Value(int64_t(pick(int(n) + 1)));
          // An integer key here is at most n, so it replaces an entry or takes the next position.
          // A decimal or text key ends the order, even when the decimal equals n.
          in_order = in_order && key.is_int();
          a->set_copy(key, v);
          b->set_copy(key, v);
          break;
        }
        case 3:
          if (odd) {
            a->setMethod("m", v);
            b->setMethod("m", v);
            in_order = false;
          }
          break;
        case 4:
          if (n > 0) {
            const long p = odd ? pick(int(n)) : n - 1;
            // An odd pick may still land on the last entry, so the position decides, not odd.
            in_order = in_order && p == n - 1;
            a->table.erase(a->table.begin() + p);
            b->table.erase(b->table.begin() + p);
          }
          break;
        case 5:
          if (pick(40) == 0) {
            a->table.clear();
            b->table.clear();
            // clear puts b back to values alone as well, so its keys have to be forced again.
            hold_keys(*b);
            in_order = true;
          }
          break;
        case 6:
          if (pick(20) == 0) {
            Table copy_a(*a);
            a->table = copy_a.table;
            TableEntries copy_b(b->table);
            b->table = std::move(copy_b);
          }
          break;
        default:
          // While the order holds, key n - 1 is the last entry; on an empty list it is -1 and
          // nothing is removed. Once the order is broken the key may be anywhere or missing, but
          // in_order is false already.
          a->remove(Value(n - 1));
          b->remove(Value(n - 1));
          break;
      }
      // Removing the entries one at a time down to none does not restore the values form; only
      // clear does, so in_order goes back to true there alone.
      ASSERT_EQ(a->table.values_only(), in_order);
      ASSERT_FALSE(b->table.values_only());
      ASSERT_TRUE(twins(a, b));
      (in_order ? steps_as_values : steps_as_pairs)++;
    }
  }
  EXPECT_GT(steps_as_values, 1000u);
  EXPECT_GT(steps_as_pairs, 1000u);
}

// Lists past the size held in mappings of their own change form there too, both ways.
TEST(TableForms, LargeListsChangeFormWithTheirEntries) {
  // Each entry holding this text adds one reference, so entries leaked or released twice while
  // forms change show in use_count.
  const Text shared = make_text("shared");
  {
    constexpr int64_t kEntries = 150000;
    TableEntries list;
    for (int64_t i = 0; i < kEntries; ++i)
      if (i % 2)
        list.push_next(Value(i));
      else
        list.push_next_copy(Value(shared));
    ASSERT_TRUE(list.values_only());
    // A failed ASSERT leaves only this lambda, so the first wrong entry ends the check and the
    // test goes on.
    auto check = [&](const TableEntries& l, int64_t from) {
      for (int64_t i = 0; i < kEntries; ++i) {
        const auto e = l[size_t(i)];
        ASSERT_TRUE(e.key.is_int() && e.key.as_int() == Integer(i + from)) << i;
        if (i % 2)
          ASSERT_TRUE(e.value.as_int() == Integer(i)) << i;
        else
          ASSERT_TRUE(e.value.as_text_ref() == shared) << i;
      }
    };
    check(list, 0);
    // The value refers into the list that is about to change form, so it must be read before the
    // old storage goes. Position 1 holds the integer 1, which the new last entry has to show.
    list.emplace_back(Value::text("k"), list.value_at(1));
    ASSERT_FALSE(list.values_only());
    check(list, 0);
    EXPECT_TRUE(values_equal(list.back().value, Value(int64_t(1))));
    TableEntries copy = list;
    check(copy, 0);
    // The list lets go of its 75000 references to shared here, while the copy keeps its own: 1 +
    // 75000 = 75001 remain.
    list.rewrite_texts(2, [](size_t k, std::string& to) { to = std::to_string(k); });
    EXPECT_TRUE(list.values_only());
    EXPECT_EQ(list[1].value.as_str(), "1");
    EXPECT_EQ(shared.use_count(), 1u + size_t(kEntries / 2));  // the copy's entries
    copy.clear();
    EXPECT_TRUE(copy.values_only());
    for (int64_t i = 0; i < kEntries; ++i) copy.push_next(Value(i));
    EXPECT_TRUE(copy.values_only());
    EXPECT_TRUE(values_equal(copy[size_t(kEntries - 1)].value, Value(kEntries - 1)));
  }
  // Both lists ended with the block above, so only the local reference may be left.
  EXPECT_EQ(shared.use_count(), 1u);
}

}  // namespace
}  // namespace tarnel
