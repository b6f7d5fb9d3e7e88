// The reference interpreter of the differential tests: the product with every plan off, so that
// each expression takes the general way. The switch is set after the first install, which
// tarnel_main's own install leaves alone.
#include "core/evaluator.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
  tarnel::install_runtime();
  tarnel::evaluator().plans = false;
  return tarnel::tarnel_main(argc, argv);
}
