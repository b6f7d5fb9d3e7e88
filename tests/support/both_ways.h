// A script run twice in a sandbox, once as the interpreter runs it and once with every fast
// way off (as the reference build runs it), for tests that hold a fast way to the general one.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/evaluator.h"
#include "driver/sandbox.h"

namespace tarnel::test {

struct BothWays {
  std::string fast;
  std::string general;
};

inline BothWays run_both_ways(const std::string& script) {
  SandboxLimits limits;
  limits.modules = {"math", "string", "table", "program"};
  limits.max_checks = 200000;
  BothWays out;
  out.fast = run_sandboxed("x.trn", script, limits).output;
  evaluator().plans = false;
  out.general = run_sandboxed("x.trn", script, limits).output;
  evaluator().plans = true;
  return out;
}

// Picks from a fixed seed, so that a failing script can be found again.
class Picker {
 public:
  explicit Picker(uint64_t seed) : rng_(seed) {}
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < size_t(percent); }
  const std::string& one_of(const std::vector<std::string>& choices) {
    return choices[below(choices.size())];
  }

 private:
  std::mt19937_64 rng_;
};

}  // namespace tarnel::test
