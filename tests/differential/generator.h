// Random scripts for the differential tests: the same seed gives the same script on every host.
// Scripts are small and end quickly (loops are short or guarded, recursion is bounded or meant
// to hit the depth limit); most run to their end, a fair share end in an error of some kind.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarnel::difftest {

struct Script {
  std::string main;                                          // the text of the script that is run
  std::vector<std::pair<std::string, std::string>> modules;  // files beside it: name, text
};

// The name the main script is saved under, in the directory of its modules.
inline constexpr const char* kMainName = "main.trn";

Script generate_script(uint64_t seed);

}  // namespace tarnel::difftest
