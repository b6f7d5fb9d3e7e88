// A call's copy shares its caller's bindings; neither side sees what the other binds later.
#include "core/vartable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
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

// By symbol and by text, through a copy of a copy: the own layer, the layer copied from the
// caller and the shared base all answer, and a name the table lacks gives null either way.
TEST(VarTableSymbols, LookupsAcrossLayers) {
  VarTable global;
  for (int i = 0; i < 12; ++i) global.set(intern("g" + std::to_string(i)), Value(int64_t(i)));
  VarTable outer = global.copy();
  outer.set(intern("x"), Value(int64_t(100)));
  outer.set(intern("g2"), Value(int64_t(-2)));
  VarTable inner = outer.copy();
  inner.set(intern("y"), Value(int64_t(200)));
  struct Case {
    const char* name;
    std::optional<int64_t> in_global, in_outer, in_inner;
  } cases[] = {
      {"g0", 0, 0, 0},
      {"g2", 2, -2, -2},
      {"g11", 11, 11, 11},
      {"x", std::nullopt, 100, 100},
      {"y", std::nullopt, std::nullopt, 200},
      {"g12", std::nullopt, std::nullopt, std::nullopt},
      {"never_bound_anywhere", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    for (auto [table, want] : {std::pair{&global, c.in_global}, std::pair{&outer, c.in_outer},
                               std::pair{&inner, c.in_inner}}) {
      const Value* by_text = table->get(std::string_view(c.name));
      const Value* by_symbol = table->get(intern(c.name));
      EXPECT_EQ(by_text, by_symbol) << c.name;
      if (!want) {
        EXPECT_EQ(by_symbol, nullptr) << c.name;
      } else {
        ASSERT_NE(by_symbol, nullptr) << c.name;
        EXPECT_EQ(by_symbol->as_int().small(), *want) << c.name;
      }
    }
  }
  EXPECT_EQ(inner.get(static_cast<const Symbol*>(nullptr)), nullptr);
}

// A call's own layer at every length it reaches before it is folded: each name is found at
// its place, first and last among them, and a name the layer lacks is not, also right after a
// lookup of it and where a longer layer held it at the slot past this one's end.
TEST(VarTableSymbols, OwnLayersOfEveryLength) {
  std::vector<const Symbol*> locals;
  for (int i = 0; i < 18; ++i) locals.push_back(intern("own" + std::to_string(i)));
  const Symbol* absent = intern("own_absent");
  VarTable global;
  global.set(intern("g"), Value(int64_t(-1)));
  VarTable longer = global.copy();
  for (const Symbol* s : locals) longer.set(s, Value(int64_t(7)));
  for (size_t n = 0; n <= 17; ++n) {
    SCOPED_TRACE("layer of " + std::to_string(n));
    VarTable call = global.copy();
    for (size_t i = 0; i < n; ++i) call.set(locals[i], Value(int64_t(i)));
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(call.get(absent), nullptr);
      EXPECT_EQ(call.get(locals[n]), nullptr);
      for (size_t i = 0; i < n; ++i) {
        const Value* v = call.get(locals[i]);
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->as_int().small(), int64_t(i));
      }
      ASSERT_NE(call.get(intern("g")), nullptr);
      EXPECT_EQ(call.get(intern("g"))->as_int().small(), -1);
      EXPECT_EQ(call.private_value(absent), nullptr);
      EXPECT_EQ(call.private_value(locals[n]), nullptr);
    }
    EXPECT_EQ(longer.get(locals[n])->as_int().small(), 7);
  }
}

// Tables binding the same names in other orders, short and long, looked up in turn: each
// finds its own binding wherever another table last found the name, and misses a name it
// lacks even where another holds it at a place it has.
TEST(VarTableSymbols, OneNameAtOtherPlacesInOtherTables) {
  const std::vector<std::string> orders[] = {
      {"p", "q", "r"},
      {"r", "q", "p", "s"},
      {"s", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "q", "p"},
      {"a9", "a8", "a7", "a6", "a5", "a4", "a3", "a2", "a1", "r", "p"},
  };
  std::vector<VarTable> tables(std::size(orders));
  for (size_t k = 0; k < tables.size(); ++k)
    for (size_t i = 0; i < orders[k].size(); ++i)
      tables[k].set(intern(orders[k][i]), Value(int64_t(100 * k + i)));
  for (int round = 0; round < 3; ++round) {
    for (const char* name : {"p", "q", "r", "s", "a1", "a9"}) {
      for (size_t k = 0; k < tables.size(); ++k) {
        const auto& order = orders[k];
        const auto at = std::find(order.begin(), order.end(), name);
        const Value* got = tables[k].get(intern(name));
        if (at == order.end()) {
          EXPECT_EQ(got, nullptr) << name << " in " << k;
          continue;
        }
        ASSERT_NE(got, nullptr) << name << " in " << k;
        EXPECT_EQ(got->as_int().small(), int64_t(100 * k) + (at - order.begin()))
            << name << " in " << k;
        EXPECT_EQ(tables[k].private_value(intern(name)), got) << name << " in " << k;
      }
    }
  }
}

// The version moves exactly when a name becomes bound, on the table changed only, and a copy
// starts with its original's version.
TEST(VarTableSymbols, VersionChangesWhenANameIsAddedOnly) {
  VarTable global;
  std::optional<VarTable> call;
  struct Step {
    char table;  // 'g' sets in the global table, 'c' in the call; 'C' copies the call (or global)
    const char* name;
    bool changes;
  } steps[] = {
      {'g', "a", true},    {'g', "a", false},   {'g', "b", true},
      {'C', "", false},    {'c', "a", false},  // shadows the caller's a
      {'c', "a", false},   {'c', "n", true},    {'c', "n", false},
      {'g', "late", true}, {'g', "b", false},   {'c', "late", true},  // bound after the copy
      {'C', "", false},    {'c', "n", false},   {'c', "b", false},
      {'c', "deep", true}, {'g', "deep", true}, {'g', "n", true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(1, s.table) + " " + s.name);
    if (s.table == 'C') {
      const VarTable& from = call ? *call : global;
      const uint64_t before = from.version();
      call = from.copy();
      EXPECT_EQ(call->version(), before);
      continue;
    }
    VarTable& t = s.table == 'g' ? global : *call;
    auto other_version = [&] {
      if (s.table == 'c') return global.version();
      return call ? call->version() : 0;
    };
    const uint64_t before = t.version(), other = other_version();
    t.set(intern(s.name), Value(int64_t(1)));
    EXPECT_EQ(t.version() != before, s.changes);
    EXPECT_EQ(other_version(), other);
  }
  // Past the point where a long layer is regrouped, every new name still counts once.
  VarTable copy = call->copy();
  EXPECT_EQ(copy.version(), call->version());
  for (int i = 0; i < 40; ++i) {
    const uint64_t before = copy.version();
    copy.set(intern("l" + std::to_string(i)), Value(int64_t(i)));
    EXPECT_NE(copy.version(), before);
    copy.set(intern("l" + std::to_string(i / 2)), Value(int64_t(i)));
    const uint64_t now = copy.version();
    copy.set(intern("a"), Value(int64_t(i)));
    EXPECT_EQ(copy.version(), now);
  }
  // Tables changed apart never meet on one number again.
  EXPECT_NE(copy.version(), call->version());
  EXPECT_NE(global.version(), call->version());
}

// Tables of one version that bind the same name anew, in the same order, end on one number,
// as a call's locals bound on every call do; any other difference keeps their numbers apart.
TEST(VarTableSymbols, SameNamesAddedToOneVersionMeetOnOneNumber) {
  VarTable global;
  global.set(intern("g"), Value(int64_t(1)));
  struct Case {
    std::vector<const char*> first, second;
    bool meet;
  } cases[] = {
      {{"x"}, {"x"}, true},       {{"x", "y"}, {"x", "y"}, true},
      {{"x"}, {"y"}, false},      {{"x", "y"}, {"y", "x"}, false},
      {{"x"}, {"x", "y"}, false}, {{"g", "x"}, {"x"}, true},  // g rebinds the caller's name
  };
  for (const Case& c : cases) {
    VarTable a = global.copy(), b = global.copy();
    for (const char* n : c.first) a.set(intern(n), Value(int64_t(2)));
    for (const char* n : c.second) b.set(intern(n), Value(int64_t(3)));
    EXPECT_EQ(a.version() == b.version(), c.meet) << c.first.size() << " " << c.second.size();
    EXPECT_NE(a.version(), global.version());
  }
}

// Random sets, gets, copies and drops over a pool of tables against a plain model:
// each table an ordered list of name/value pairs, a copy a copy of the list.
TEST(VarTableSymbols, AgreesWithAPlainModel) {
  using Model = std::vector<std::pair<std::string, int64_t>>;
  auto model_find = [](Model& m, const std::string& name) {
    return std::find_if(m.begin(), m.end(), [&](const auto& p) { return p.first == name; });
  };
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto below = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    // Few names make rebinding common; many make layers long and bases indexed.
    const size_t name_count = seed % 2 ? 6 : 60;
    std::vector<std::string> names;
    for (size_t i = 0; i < name_count; ++i) names.push_back("m" + std::to_string(i));
    std::vector<VarTable> tables(1);
    std::vector<Model> models(1);
    std::vector<uint64_t> versions{tables[0].version()};
    for (int step = 0; step < 600; ++step) {
      const size_t k = below(tables.size());
      const std::string& name = names[below(names.size())];
      VarTable& t = tables[k];
      Model& m = models[k];
      const size_t roll = below(100);
      std::string what;
      bool names_changed = false;
      if (roll < 45) {
        const int64_t v = int64_t(below(1000));
        auto it = model_find(m, name);
        names_changed = it == m.end();
        if (names_changed)
          m.emplace_back(name, v);
        else
          it->second = v;
        if (roll % 2)
          t.set(intern(name), Value(v));
        else
          t.set(make_text(name), Value(v));
        what = "set " + name;
      } else if (roll < 75) {
        auto it = model_find(m, name);
        const Value* got = roll % 2 ? t.get(intern(name)) : t.get(std::string_view(name));
        ASSERT_EQ(got != nullptr, it != m.end()) << "get " << name << " in " << k;
        if (got) {
          ASSERT_EQ(got->as_int().small(), it->second) << "get " << name << " in " << k;
        }
        what = "get " + name;
      } else if (roll < 95 && tables.size() < 12) {
        tables.push_back(t.copy());  // t may dangle from here on
        models.push_back(models[k]);
        versions.push_back(tables.back().version());
        ASSERT_EQ(tables.back().version(), tables[k].version());
        what = "copy";
      } else if (tables.size() > 1) {
        tables.erase(tables.begin() + std::ptrdiff_t(k));
        models.erase(models.begin() + std::ptrdiff_t(k));
        versions.erase(versions.begin() + std::ptrdiff_t(k));
        what = "drop";
      }
      SCOPED_TRACE("step " + std::to_string(step) + ": " + what + " in " + std::to_string(k));
      if (what == "drop" || what == "copy") continue;
      ASSERT_EQ(tables[k].version() != versions[k], names_changed);
      versions[k] = tables[k].version();
      // Every table, not only the one changed: a change must not leak into another.
      for (size_t j = 0; j < tables.size(); ++j) {
        const auto& entries = tables[j].vars();
        ASSERT_EQ(entries.size(), models[j].size()) << "table " << j;
        for (size_t i = 0; i < entries.size(); ++i) {
          ASSERT_EQ(*entries[i].name(), models[j][i].first) << "table " << j << " at " << i;
          ASSERT_EQ(entries[i].value.as_int().small(), models[j][i].second) << "table " << j;
        }
        // Equal versions promise the same names in the same order.
        for (size_t i = 0; i < j; ++i) {
          if (tables[i].version() != tables[j].version()) continue;
          ASSERT_EQ(models[i].size(), models[j].size());
          for (size_t e = 0; e < models[i].size(); ++e)
            ASSERT_EQ(models[i][e].first, models[j][e].first);
        }
      }
    }
  }
}

// A call's table binds its parameters in one go: it must leave what a copy and a set of each
// parameter in turn leave, in every table, for callers whose layers are empty, short or about
// to be folded, and for parameters that are new, shadow the base or shadow the caller's layer.
TEST(VarTableCallCopy, AgreesWithACopyAndASetOfEachParameter) {
  std::vector<const Symbol*> pool;
  for (int i = 0; i < 40; ++i) pool.push_back(intern("p" + std::to_string(i)));
  auto listing = [](const VarTable& t) {
    std::vector<std::string> out;
    for (const VarTable::Entry& e : t.vars()) out.push_back(*e.name() + "=" + display(e.value));
    return out;
  };
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto below = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    VarTable global;
    for (size_t i = below(20); i > 0; --i) global.set(pool[below(pool.size())], Value(int64_t(i)));
    // The caller: the global table itself, or a call with bindings of its own, up to more
    // than a layer holds.
    std::optional<VarTable> call;
    if (seed % 3) {
      call = global.copy();
      for (size_t i = below(24); i > 0; --i)
        call->set(pool[below(pool.size())], Value::text("c" + std::to_string(i)));
    }
    const VarTable& caller = call ? *call : global;
    std::vector<const Symbol*> params;
    for (size_t i = below(8); i > 0; --i) {
      const Symbol* p = pool[below(pool.size())];
      if (std::find(params.begin(), params.end(), p) == params.end()) params.push_back(p);
    }
    std::vector<Value> args, same;
    for (size_t i = below(params.size() + 3); i > 0; --i) {
      args.push_back(Value(int64_t(100 + i)));
      same.push_back(args.back());
    }
    const std::vector<std::string> before = listing(caller);
    // The function's parameters, as a function keeps them from call to call: a first call
    // from a table of another version, or none.
    VarTable::Params kept(params);
    std::optional<VarTable> first;
    if (seed % 2) {
      std::vector<Value> none;
      first = global.copy().call_copy(kept, none);
    }
    std::vector<Value> again = same;
    VarTable fused = caller.call_copy(kept, args);
    VarTable stepwise = caller.copy();
    for (size_t k = 0; k < params.size(); ++k)
      stepwise.set(params[k], k < same.size() ? same[k] : Value(int64_t(0)));
    EXPECT_EQ(listing(fused), listing(stepwise));
    EXPECT_EQ(fused.version() != caller.version(), stepwise.version() != caller.version());
    EXPECT_EQ(listing(caller), before);
    // A second call from the same caller knows the names it adds: the same table, the same
    // version.
    VarTable repeated = caller.call_copy(kept, again);
    EXPECT_EQ(listing(repeated), listing(fused));
    EXPECT_EQ(repeated.version(), fused.version());
    auto names = [](const VarTable& t) {
      std::vector<const Symbol*> out;
      for (const VarTable::Entry& e : t.vars()) out.push_back(e.sym);
      return out;
    };
    if (first && first->version() == fused.version()) {
      EXPECT_EQ(names(*first), names(fused));
    }
    for (const Symbol* p : pool) {
      const Value* a = fused.get(p);
      const Value* b = stepwise.get(p);
      ASSERT_EQ(a == nullptr, b == nullptr) << *p->text;
      if (a) {
        EXPECT_EQ(display(*a), display(*b)) << *p->text;
      }
    }
    // Later bindings in the call stay in the call.
    fused.set(pool[0], Value(int64_t(-1)));
    EXPECT_EQ(listing(caller), before);
  }
}

// A recursion: the caller is a call of the same function, its layer the parameters alone. The
// next call's table must still be what a copy and a set of each parameter leave, with
// arguments missing or to spare, and for callers whose layer holds the parameters in another
// order, only the first of them, or a local besides.
TEST(VarTableCallCopy, ARecursionsCallerAgreesWithCopies) {
  const Symbol* a = intern("rec_a");
  const Symbol* b = intern("rec_b");
  const Symbol* c3 = intern("rec_c");
  const Symbol* d4 = intern("rec_d");
  const Symbol* local = intern("rec_local");
  struct Case {
    const char* what;
    std::vector<const Symbol*> caller_params;  // the layer the caller's own call bound
    bool caller_local;                         // and a local bound after them
    std::vector<const Symbol*> params;
    size_t args;
  };
  const std::vector<Case> cases = {
      {"one parameter", {a}, false, {a}, 1},
      {"two parameters", {a, b}, false, {a, b}, 2},
      {"an argument missing", {a, b}, false, {a, b}, 1},
      {"no arguments", {a, b}, false, {a, b}, 0},
      {"an argument to spare", {a}, false, {a}, 3},
      {"the other order", {b, a}, false, {a, b}, 2},
      {"a local besides", {a}, true, {a}, 1},
      {"another parameter", {b}, false, {a}, 1},
      {"the first parameters, then a local", {a, b}, true, {a, b, c3}, 3},
      {"the first parameter, then the others in another order", {a, d4, c3}, false, {a, c3, d4}, 2},
      {"the first parameter, then a later one and a local", {a, c3}, true, {a, b, c3}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VarTable global;
    global.set(intern("rec_f"), Value(int64_t(7)));
    global.set(b, Value::text("global b"));
    VarTable::Params outer(c.caller_params);
    std::vector<Value> outer_args;
    for (size_t i = 0; i < c.caller_params.size(); ++i)
      outer_args.push_back(Value(int64_t(10 + i)));
    VarTable caller = global.call_copy(outer, outer_args);
    if (c.caller_local) caller.set(local, Value(int64_t(99)));
    const std::vector<std::string> before = names(caller);
    VarTable::Params params(c.params);
    for (int round = 0; round < 2; ++round) {
      std::vector<Value> args, same;
      for (size_t i = 0; i < c.args; ++i) {
        args.push_back(Value(int64_t(20 + i + round)));
        same.push_back(args.back());
      }
      VarTable fused = caller.call_copy(params, args);
      VarTable stepwise = caller.copy();
      for (size_t k = 0; k < c.params.size(); ++k)
        stepwise.set(c.params[k], k < same.size() ? same[k] : Value(int64_t(0)));
      EXPECT_EQ(names(fused), names(stepwise)) << "round " << round;
      EXPECT_EQ(fused.version() == caller.version(), stepwise.version() == caller.version());
      for (const Symbol* p : {a, b, c3, d4, local}) {
        const Value* x = fused.get(p);
        const Value* y = stepwise.get(p);
        ASSERT_EQ(x == nullptr, y == nullptr) << *p->text;
        if (x) {
          EXPECT_EQ(display(*x), display(*y)) << *p->text;
        }
      }
      EXPECT_EQ(names(caller), before);
    }
  }
}

// Calls of calls: each call's table is made from its caller's, as a copy and a set of each
// parameter would make it, through chains longer than a call reads in place and layers that the
// parameters shadow whole (a recursion's). Each level then binds locals, and changes some in
// place where it may (a compound assignment's way); no caller may see any of it.
TEST(VarTableCallCopy, ChainsOfCallsAgreeWithCopies) {
  std::vector<const Symbol*> pool;
  for (int i = 0; i < 24; ++i) pool.push_back(intern("q" + std::to_string(i)));
  auto listing = [](const VarTable& t) {
    std::vector<std::string> out;
    for (const VarTable::Entry& e : t.vars()) out.push_back(*e.name() + "=" + display(e.value));
    return out;
  };
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto below = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    VarTable global;
    for (size_t i = below(12); i > 0; --i) global.set(pool[below(pool.size())], Value(int64_t(i)));
    // A few functions, kept from call to call as a function keeps its parameters.
    // The second takes the first one's parameters in the other order, and one more: a layer
    // the call shadows whole, in an order of its own.
    std::vector<VarTable::Params> functions;
    std::vector<const Symbol*> params;
    for (size_t i = 1 + below(4); i > 0; --i) {
      const Symbol* p = pool[below(pool.size())];
      if (std::find(params.begin(), params.end(), p) == params.end()) params.push_back(p);
    }
    functions.emplace_back(params);
    std::reverse(params.begin(), params.end());
    params.push_back(pool[seed % pool.size()]);
    if (std::find(params.begin(), params.end() - 1, params.back()) != params.end() - 1)
      params.pop_back();
    functions.emplace_back(params);
    params.clear();
    for (size_t i = below(5); i > 0; --i) {
      const Symbol* p = pool[below(pool.size())];
      if (std::find(params.begin(), params.end(), p) == params.end()) params.push_back(p);
    }
    functions.emplace_back(params);
    // Each level's table and what a copy and sets give; both stay put while deeper levels live.
    std::vector<std::unique_ptr<VarTable>> calls, models;
    std::vector<std::vector<std::string>> expected;
    int64_t next = 1000;
    for (size_t depth = 0; depth < 9; ++depth) {
      const VarTable& caller = calls.empty() ? global : *calls.back();
      const VarTable& caller_model = models.empty() ? global : *models.back();
      // The same function again is a recursion; its caller may hold its parameters only.
      VarTable::Params& f = functions[below(functions.size())];
      std::vector<Value> args;
      for (size_t i = below(f.names.size() + 2); i > 0; --i) args.push_back(Value(next++));
      std::vector<Value> same = args;
      calls.push_back(std::make_unique<VarTable>(caller.call_copy(f, args)));
      auto model = std::make_unique<VarTable>(caller_model.copy());
      for (size_t k = 0; k < f.names.size(); ++k)
        model->set(f.names[k], k < same.size() ? same[k] : Value(int64_t(0)));
      models.push_back(std::move(model));
      ASSERT_EQ(listing(*calls.back()), listing(*models.back())) << "call at " << depth;
      // Locals, sometimes enough to fold the layer.
      for (size_t i = below(depth % 3 == 2 ? 20 : 3); i > 0; --i) {
        const Symbol* name = pool[below(pool.size())];
        const Value v(next++);
        for (VarTable* t : {calls.back().get(), models.back().get()}) {
          if (Value* in_place = i % 2 ? t->private_value(name) : nullptr)
            *in_place = v;
          else
            t->set(name, v);
        }
      }
      ASSERT_EQ(listing(*calls.back()), listing(*models.back())) << "locals at " << depth;
      for (const Symbol* p : pool) {
        const Value* a = calls.back()->get(p);
        const Value* b = models.back()->get(p);
        ASSERT_EQ(a == nullptr, b == nullptr) << *p->text;
        if (a) {
          ASSERT_EQ(display(*a), display(*b)) << *p->text;
        }
      }
      expected.push_back(listing(*calls.back()));
      // Nothing a call does shows in its callers.
      for (size_t level = 0; level + 1 < calls.size(); ++level)
        ASSERT_EQ(listing(*calls[level]), expected[level]) << "caller at " << level;
      // A copy of the deepest table keeps its bindings past the tables it reads.
      VarTable kept = calls.back()->copy();
      ASSERT_EQ(listing(kept), expected.back());
    }
    while (!calls.empty()) calls.pop_back();
  }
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
