// Tables: keys by the language's equality, entries in their order, freeing deep nesting. Lookups
// in large tables go through an index; it must agree with a plain first-match scan under every
// way a table changes, built-ins editing the entry list directly included.
#include "core/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/symbol.h"
#include "core/display.h"

namespace tarnel {
namespace {

const Value* scan(const Table& t, const Value& key) {
  for (const auto& e : t.table)
    if (!e.key.is_method() && values_equal(e.key, key)) return &e.value;
  return nullptr;
}

const Value* scan_member(const Table& t, const std::string& name) {
  for (const auto& e : t.table)
    if (e.key.is_method() && *e.key.as_method()->name == name) return &e.value;
  return nullptr;
}

TableRef filled(int n) {
  TableRef t = make_table();
  for (int i = 0; i < n; ++i) t->add(Value(int64_t(i * 10)));
  return t;
}

TEST(Table, KeysCompareByLanguageEquality) {
  Table t;
  t.set(Value(1.0), Value(int64_t(5)));
  t.set(Value(int64_t(1)), Value(int64_t(6)));
  ASSERT_EQ(t.table.size(), 1u);
  EXPECT_TRUE(t.table[0].key.is_dec());
  t.set(Value::text("1"), Value(int64_t(7)));
  EXPECT_EQ(t.table.size(), 2u);
  t.setMethod("x", Value(int64_t(1)));
  t.set(Value::text("x"), Value(int64_t(2)));
  EXPECT_EQ(t.get(Value::text("x"))->as_int().small(), 2);
  EXPECT_EQ(t.getMethod("x")->as_int().small(), 1);
  EXPECT_EQ(display(Value(make_shared_ref<Table>(t))), "{1.0 = 6, '1' = 7, x = 1, 'x' = 2}");
}

TEST(Table, AddRemoveAndQuotedDisplay) {
  auto t = make_table();
  t->add(Value::text("it's"));
  t->add(Value::text("a\\b\n"));
  t->add(Value(int64_t(3)));
  EXPECT_EQ(t->remove(Value(1.0))->as_str(), "a\\b\n");
  t->add(Value(int64_t(4)));
  EXPECT_EQ(display(Value(t)), "{0 = 'it\\'s', 2 = 3, 2 = 4}");
  EXPECT_EQ(t->get(Value(int64_t(2)))->as_int().small(), 3);
  EXPECT_FALSE(t->remove(Value(int64_t(9))).has_value());
}

TEST(TableFree, DeepNestingIsFreedWithoutRecursion) {
  // A chain of single links a million deep, and one where each table holds the next twice and
  // every thousandth also holds a table kept outside.
  for (const bool doubled : {false, true}) {
    SCOPED_TRACE(doubled ? "doubled" : "single");
    auto kept = make_table();
    kept->add(Value(int64_t(7)));
    auto chain = make_table();
    TableRef cur = chain;
    for (int i = 0; i < (doubled ? 200000 : 1000000); ++i) {
      auto next = make_table();
      cur->add(Value(next));
      if (doubled) cur->setMethod("next", Value(next));
      if (i % 1000 == 0) cur->add(Value(kept));
      cur = next;
    }
    cur.reset();
    chain.reset();  // must not overflow the stack
    ASSERT_EQ(kept.use_count(), 1);
    ASSERT_EQ(kept->table.size(), 1u);
    EXPECT_EQ(display(Value(kept)), "{0 = 7}");
  }
}

TEST(TableIndex, EqualNumbersOfEitherKindFindTheSameEntry) {
  TableRef t = filled(40);
  const double big = std::ldexp(1.0, 70);
  t->set(Value(big), Value(int64_t(7)));
  t->set(Value::text("5"), Value(int64_t(8)));
  struct Case {
    Value key;
    const Value* expected;
  } cases[] = {
      {Value(int64_t(5)), &t->table[5].value},
      {Value(5.0), &t->table[5].value},
      {Value(-0.0), &t->table[0].value},
      {Value(5.5), nullptr},
      {Value(Integer::from_double(big)), &t->table[40].value},
      {Value(Integer::from_double(big) + Integer(int64_t(1))), nullptr},
      {Value::text("5"), &t->table[41].value},
      {Value(std::numeric_limits<double>::quiet_NaN()), nullptr},
      {Value(std::numeric_limits<double>::infinity()), nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t->get(c.key), c.expected) << display(c.key);
    EXPECT_EQ(t->get(c.key), scan(*t, c.key)) << display(c.key);
  }
  // Setting under an equal key of the other kind replaces; a NaN key always appends.
  t->set(Value(3.0), Value(int64_t(-3)));
  EXPECT_EQ(t->table[3].value.as_int().small(), -3);
  const size_t n = t->table.size();
  t->set(Value(std::numeric_limits<double>::quiet_NaN()), Value(int64_t(1)));
  t->set(Value(std::numeric_limits<double>::quiet_NaN()), Value(int64_t(2)));
  EXPECT_EQ(t->table.size(), n + 2);
}

TEST(TableIndex, DirectEditsOfTheEntryListAreSeen) {
  TableRef t = filled(30);
  ASSERT_NE(t->get(Value(int64_t(12))), nullptr);
  // A later duplicate key does not hide the first; removing the first uncovers it.
  t->table.push_back(Table::Entry{Value(int64_t(12)), Value::text("late")});
  EXPECT_EQ(t->get(Value(int64_t(12))), &t->table[12].value);
  t->table.erase(t->table.begin() + 12);
  EXPECT_EQ(t->get(Value(int64_t(12)))->as_str(), "late");
  EXPECT_EQ(t->get(Value(int64_t(13)))->as_int().small(), 130);
  t->table.clear();
  EXPECT_EQ(t->get(Value(int64_t(13))), nullptr);
  // add counts entries: after a removal its key may already be held by an earlier entry.
  TableRef u = filled(20);
  ASSERT_TRUE(u->remove(Value(int64_t(0))));
  u->add(Value::text("x"));  // key 19, as the entry already under 19
  EXPECT_EQ(u->get(Value(int64_t(19)))->as_int().small(), 190);
}

// push_next keys an entry by its position, members counted, as add does: a list it fills stays
// dense, and a large one's index (built before or after) finds every entry where a scan does.
TEST(TableIndex, EntriesPushedUnderTheirPositionsAreFound) {
  TableRef t = make_table();
  t->setMethod("m", Value(int64_t(-1)));
  for (int64_t i = 1; i < 40; ++i) {
    t->table.push_next(Value(i * 10));
    if (i == 20) {
      ASSERT_EQ(t->get(Value(int64_t(5)))->as_int().small(), 50);  // the index made
    }
  }
  EXPECT_TRUE(t->table.dense());
  for (int64_t k = -1; k < 42; ++k) {
    const Value key(k);
    EXPECT_EQ(t->get(key), scan(*t, key)) << k;
  }
  EXPECT_EQ(t->get(Value(int64_t(39)))->as_int().small(), 390);
  EXPECT_EQ(t->getMethod("m")->as_int().small(), -1);
  // Past a removal the position is taken by an earlier entry's key, as add's would be.
  ASSERT_TRUE(t->remove(Value(int64_t(3))));
  t->table.push_next(Value::text("x"));
  EXPECT_FALSE(t->table.dense());
  EXPECT_EQ(t->get(Value(int64_t(39)))->as_int().small(), 390);
}

TEST(TableIndex, AgreesWithAScanUnderRandomChanges) {
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  auto random_key = [&]() -> Value {
    int k = pick(30);
    switch (pick(4)) {
      case 0:
        return Value(int64_t(k));
      case 1:
        return Value(double(k) + (pick(3) == 0 ? 0.5 : 0.0));
      case 2:
        return Value::text("k" + std::to_string(k));
      default:
        return pick(10) == 0 ? Value(std::nan("")) : Value(int64_t(-k));
    }
  };
  Table t;
  for (int step = 0; step < 20000; ++step) {
    switch (pick(9)) {
      case 0:
      case 1:
        t.set(random_key(), Value(int64_t(step)));
        break;
      case 2:
        t.add(Value(int64_t(step)));
        break;
      case 3:
        t.remove(random_key());
        break;
      case 4: {
        // Member names are interned texts or texts of their own: lookups by symbol see both.
        const std::string name = "m" + std::to_string(pick(20));
        t.setMethod(pick(2) ? intern(name)->text : make_text(name), Value(int64_t(step)));
        break;
      }
      case 5:
        t.table.push_back(Table::Entry{random_key(), Value(int64_t(step))});
        break;
      case 6:
        if (!t.table.empty()) t.table.erase(t.table.begin() + pick(int(t.table.size())));
        break;
      case 7:
        if (pick(200) == 0) t.table.clear();
        break;
      default:
        break;
    }
    std::string probed[3];
    for (int probe = 0; probe < 3; ++probe) {
      Value key = random_key();
      ASSERT_EQ(t.get(key), scan(t, key)) << "step " << step << " key " << display(key);
      std::string name = "m" + std::to_string(pick(20));
      probed[probe] = name;
      ASSERT_EQ(t.getMethod(name), scan_member(t, name)) << "step " << step;
      ASSERT_EQ(t.getMethod(*intern(name)), scan_member(t, name)) << "step " << step;
      // Again, as a chain looks it up at every pass, and in a copy made meanwhile.
      ASSERT_EQ(t.getMethod(*intern(name)), scan_member(t, name)) << "step " << step;
      if (pick(50) == 0) {
        const Table copy = t;
        ASSERT_EQ(copy.getMethod(*intern(name)), scan_member(copy, name)) << "step " << step;
      }
    }
    // Names looked up in turn, as a loop calling several members of one module does.
    for (const std::string& name : probed)
      ASSERT_EQ(t.getMethod(*intern(name)), scan_member(t, name)) << "step " << step;
  }
}

// set_copy and add_copy write a dense list's entries in line: twin tables, one changed by set
// and add and the other by set_copy and add_copy, must stay alike, whatever the keys and however
// the lists stop being dense.
TEST(Table, CopyingSetAndAddAgreeWithSetAndAdd) {
  std::mt19937 rng(777);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  Table by_set;
  Table by_copy;
  for (int step = 0; step < 4000; ++step) {
    // Mostly keys at or just past the positions, which keep a list dense.
    Value key(int64_t(pick(int(by_set.table.size()) + 3)));
    switch (pick(20)) {
      case 0:
        key = Value(double(pick(20)));
        break;
      case 1:
        key = Value::text(std::to_string(pick(20)));
        break;
      case 2:
        key = Value(int64_t(-pick(3)));
        break;
      default:
        break;
    }
    const Value value = Value::text("v" + std::to_string(step));
    const Value at(int64_t(pick(20)));
    switch (pick(12)) {
      case 0:
        by_set.add(value);
        by_copy.add_copy(value);
        break;
      case 1:
        by_set.setMethod("m", value);
        by_copy.setMethod("m", value);
        break;
      case 2:
        by_set.remove(key);
        by_copy.remove(key);
        break;
      case 3:
        if (pick(8) == 0) {
          by_set.table.clear();
          by_copy.table.clear();
        }
        break;
      default:
        // Now and then a value read from the table itself.
        if (by_copy.get(at) && pick(3) == 0) {
          by_set.set(key, *by_set.get(at));
          by_copy.set_copy(key, *by_copy.get(at));
        } else {
          by_set.set(key, value);
          by_copy.set_copy(key, value);
        }
        break;
    }
    ASSERT_EQ(display(Value(make_shared_ref<Table>(by_copy))),
              display(Value(make_shared_ref<Table>(by_set))))
        << "step " << step;
  }
}

// Entry lists grow on the heap and then in mappings of their own: entries must survive every
// move, edit and copy, each counted reference held exactly once.
TEST(TableEntries, LargeListsKeepTheirEntriesThroughGrowthAndEdits) {
  const Text shared = make_text("shared");
  {
    TableEntries list;
    // Key and value of each entry; value -1 for the shared text.
    std::vector<std::pair<int64_t, int64_t>> model;
    constexpr int64_t kEntries = 400000;  // well past the largest buffer kinds
    for (int64_t i = 0; i < kEntries; ++i) {
      if (i % 3 == 0) {
        model.emplace_back(int64_t(list.size()), -1);
        if (i % 2)
          list.push_next(Value(shared));
        else
          list.push_next_copy(Value(shared));
      } else {
        model.emplace_back(i, i * 7);
        list.emplace_back(Value(i), Value(i * 7));
      }
      // An entry appended from entries of the list itself, where the buffer is full and moves.
      if ((list.size() & (list.size() - 1)) == 0) {
        model.emplace_back(model.front().first, model.back().second);
        list.emplace_back(list[0].key, list.back().value);
      }
    }
    ASSERT_EQ(list.size(), model.size());
    EXPECT_FALSE(list.dense());
    list.erase(list.begin() + 5);
    model.erase(model.begin() + 5);
    TableEntries copy = list;
    list.erase(list.end() - 1);
    model.pop_back();
    for (const TableEntries* l : {&list, &copy}) {
      for (size_t p = 0; p < model.size(); ++p) {
        const auto e = (*l)[p];
        ASSERT_EQ(e.key.as_int().small(), model[p].first) << p;
        if (model[p].second < 0)
          ASSERT_TRUE(e.value.is_str() && e.value.as_text_ref() == shared) << p;
        else
          ASSERT_EQ(e.value.as_int().small(), model[p].second) << p;
      }
    }
    EXPECT_EQ(copy.size(), list.size() + 1);
    copy.clear();
    EXPECT_TRUE(copy.empty() && copy.dense());
    copy.push_next(Value(shared));
    list.rewrite_texts(3, [](size_t k, std::string& to) { to = std::to_string(k); });
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].value.as_str(), "2");
    EXPECT_EQ(shared.use_count(), 2u);  // the copy's one entry
  }
  EXPECT_EQ(shared.use_count(), 1u);
}

}  // namespace
}  // namespace tarnel
