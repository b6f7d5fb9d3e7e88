// Call statements through member chains: the direct walk down the tables must find what the
// rendering of the chain finds, and leave every other chain to it with the same outcome.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/both_ways.h"

namespace tarnel {
namespace {

const std::vector<std::string> kValues = {
    "f", "r", "print", "len", "t", "u", "w", "string", "table", "{}", "5", "\"text\"", "2.5",
};
const std::vector<std::string> kTables = {"t", "u", "w"};
const std::vector<std::string> kKeys = {"0", "1", "2", "1.5", "-1", "\"m\"", "\"k\""};
const std::vector<std::string> kMembers = {"m", "k", "u", "f", "s", "w"};
// Index runs that give the same key as the key written plainly.
const std::map<std::string, std::vector<std::string>> kSameKey = {
    {"0", {"0", "0.0", "1 - 1", "|len \"\"|", "\n0\n"}},
    {"1", {"1", "n", "1.0", "|len \"a\"|", "\n1"}},
    {"2", {"2", "n + 1", "2.0"}},
    {"1.5", {"1.5", "0.5 + 1", "3 / 2"}},
    {"-1", {"-1", "- 1", "0 - n"}},
    {"\"m\"", {"\"m\"", "k", "\n\"m\""}},
    {"\"k\"", {"\"k\"", "'k'"}},
};
// Steps that lead anywhere: missing keys, other kinds, side effects, errors.
const std::vector<std::string> kStrays = {
    "[3]",
    "[zz]",
    "[\"\"]",
    "[t]",
    "[f]",
    "[|exec \"t = u\"|]",
    "[|table.set t, 0, print|]",
    "[|table.setattr u, \"m\", len|]",
    "[|error \"boom\"|]",
    "[]",
    ".x",
    ".upper",
    ".set",
    "[0]",
    ".m",
    "[1 / 0]",
};
const std::vector<std::string> kOrigins = {"t", "u", "w", "string", "table", "n", "f", "zz"};
const std::vector<std::string> kArgs = {
    "", " 1", " \"a\"", " n, 2", " 1 / 0", " |len \"abc\"|", " zz", " t, \"m\", 0",
};

bool is_function(const std::string& value) {
  return value == "f" || value == "r" || value == "print" || value == "len";
}

// Tables filled with functions, tables, modules and plain values under plain keys and member
// names, then call statements down chains that mostly follow what the tables hold (through
// index runs of every kind that give the same key) and now and then stray.
std::string chain_script(uint64_t seed) {
  test::Picker p(seed);
  std::string s =
      "load string\nload table\nfunc f a $( print a )\nfunc r a $( give a )\n"
      "k = \"m\"\nn = 1\nt = {}\nu = {}\nw = {}\n";
  // What each table holds, as steps ("[key]" or ".name") to the value's text.
  std::map<std::string, std::map<std::string, std::string>> held;
  std::map<std::string, size_t> sizes;
  for (size_t i = 0, fills = 6 + p.below(10); i < fills; ++i) {
    const std::string& table = p.one_of(kTables);
    const std::string& value = p.one_of(kValues);
    std::string step;
    switch (p.below(3)) {
      case 0: {
        const std::string& key = p.one_of(kKeys);
        s += "table.set " + table + ", " + key + ", " + value + "\n";
        step = "[" + key + "]";
        break;
      }
      case 1: {
        const std::string& name = p.one_of(kMembers);
        s += "table.setattr " + table + ", \"" + name + "\", " + value + "\n";
        step = "." + name;
        break;
      }
      default:
        s += "table.append " + table + ", " + value + "\n";
        step = "[" + std::to_string(sizes[table]) + "]";
    }
    if (!held[table].count(step)) ++sizes[table];
    held[table][step] = value;
  }
  for (size_t i = 0, calls = 1 + p.below(3); i < calls; ++i) {
    std::string at = p.chance(90) ? p.one_of(kTables) : p.one_of(kOrigins);
    s += at;
    for (size_t step = 0, steps = 2 + p.below(4); step < steps; ++step) {
      if ((at == "string" || at == "table") && p.chance(90)) {
        s += at == "string" ? p.one_of({".upper", ".reverse"}) : ".clear";
        break;
      }
      auto table = held.find(at);
      if (table == held.end() || table->second.empty() || p.chance(10)) {
        s += p.one_of(kStrays);
        at.clear();
        continue;
      }
      // Half the time a step straight to a function, where there is one.
      std::vector<std::map<std::string, std::string>::const_iterator> functions;
      for (auto e = table->second.cbegin(); e != table->second.cend(); ++e)
        if (is_function(e->second)) functions.push_back(e);
      auto entry = table->second.cbegin();
      if (!functions.empty() && p.chance(50))
        entry = functions[p.below(functions.size())];
      else
        std::advance(entry, p.below(table->second.size()));
      const std::string& written = entry->first;
      auto same =
          written[0] == '[' ? kSameKey.find(written.substr(1, written.size() - 2)) : kSameKey.end();
      s += same == kSameKey.end() ? written : "[" + p.one_of(same->second) + "]";
      at = entry->second;
      // A function, or what is no table, ends the chain mostly; a table mostly leads on.
      if (held.count(at) ? p.chance(15) : p.chance(80)) break;
    }
    s += p.one_of(kArgs) + "\n";
  }
  return s + "print \"end\"\n";
}

TEST(CallStatementChains, DirectWalkFindsWhatTheRenderingFinds) {
  size_t calls_made = 0;
  for (uint64_t seed = 1; seed <= 3000; ++seed) {
    const std::string script = chain_script(seed);
    test::BothWays got = test::run_both_ways(script);
    ASSERT_EQ(got.fast, got.general) << "seed " << seed << ":\n" << script;
    if (got.fast.find("end\n") != std::string::npos) ++calls_made;
  }
  // Guards the generator: a fair share of the scripts must get through all their calls.
  EXPECT_GT(calls_made, 200u);
}

// The fixed cases the walk must hand over: each ends as the rendering makes it end.
TEST(CallStatementChains, WhatTheWalkLeavesEndsAsBefore) {
  const std::string setup = "load string\nt = {s = 'text', n = 5, e = {}, f = print}\n";
  struct Case {
    std::string call;
    std::string output;
  };
  const Case cases[] = {
      {"t.s 1", "x.trn:3:main: error: 'text' is not a function\n"},
      {"t.n 1", "x.trn:3:main: error: 5 is not a function\n"},
      {"t.missing 1", "x.trn:3:main: error: 0 is not a function\n"},
      {"t.e 1", "x.trn:3:main: error: function is required (got table)\n"},
      {"t.f.g 1", "x.trn:3:main: error: builtin_func is not subscriptable\n"},
      {"t[0] 1", "x.trn:3:main: error: 0 is not a function\n"},
      {"t.s[0] 1", "x.trn:3:main: error: 't' is not a function\n"},
      {"string.upper[\n1 / 0] 1",
       "x.trn:3:main: error: unexpected error occurred - division by zero\n"},
      // The index rebinds the chain's name before the walk.
      {"t[|exec \"t = 5\"|].f 1", "x.trn:3:exec: error: invalid syntax '['\n"},
      {"t.f 'ok'", "ok\n"},
  };
  for (const Case& c : cases) {
    const std::string script = setup + c.call + "\n";
    test::BothWays got = test::run_both_ways(script);
    EXPECT_EQ(got.fast, c.output) << c.call;
    EXPECT_EQ(got.general, c.output) << c.call;
  }
}

}  // namespace
}  // namespace tarnel
