// The error record of one run; also the error value of every result.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/position.h"
#include "base/ref.h"

namespace tarnel {

struct Log : RefCounted {
  void error(std::string message, PosRef at) {
    details = std::move(message);
    pos = std::move(at);
    iserror = true;
  }
  // Nothing in the interpreter warns; warns stays empty.
  void warn(const std::string&, const PosRef&) {}
  // file:line[:context]: error: message
  std::string as_string() const;

  PosRef pos;
  std::string details;
  bool iserror = false;
  std::vector<std::string> warns;
};
// A run and its results share the log on the run's one thread: a plain count serves.
using LogRef = Ref<Log>;
inline LogRef make_log() { return make_ref<Log>(); }

}  // namespace tarnel
