// The test binary's entry point: the runtime the lower layers reach is filled in first, as
// the interpreter's own start-up does.
#include <gtest/gtest.h>

#include "driver/driver.h"

int main(int argc, char** argv) {
  tarnel::install_runtime();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
