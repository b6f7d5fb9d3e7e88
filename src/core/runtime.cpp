#include "core/runtime.h"

#include <cstdlib>

#include "core/evaluator.h"

namespace tarnel {

Runtime& runtime() {
  static Runtime r;
  return r;
}

constinit Evaluator the_evaluator;

void exit_process() {
  runtime().exit_process();
  std::abort();  // an exit hook that returns is a broken host
}

}  // namespace tarnel
