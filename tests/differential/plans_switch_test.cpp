// The reference interpreter turns plans off between two installs of the runtime: the second
// must keep the switch as it was set, or the reference would silently run with plans.
#include <gtest/gtest.h>

#include "core/evaluator.h"
#include "driver/driver.h"

namespace tarnel {
namespace {

TEST(PlansSwitch, OnByDefaultAndKeptByALaterInstall) {
  EXPECT_TRUE(evaluator().plans);
  evaluator().plans = false;
  install_runtime();
  EXPECT_FALSE(evaluator().plans);
  EXPECT_NE(evaluator().value, nullptr);
  evaluator().plans = true;
}

}  // namespace
}  // namespace tarnel
