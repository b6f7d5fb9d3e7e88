// Modules of script files and wrapped host values.
#pragma once

#include <memory>
#include <string>

#include "base/value.h"

namespace tarnel {

struct Module : Shared {
  explicit Module(Text name) : name(std::move(name)) {}
  // "<module NAME from 'CWD/NAME.trn'", the working directory read now.
  std::string display() const;
  Text name;
};

struct Object : Shared {
  Object(std::string name, std::shared_ptr<HostValue> value)
      : name(std::move(name)), value(std::move(value)) {}
  std::string name;  // "socket", "bytes", "addressFamily", "gui", ...
  std::shared_ptr<HostValue> value;
};

// The working directory with "/" separators (module display texts).
std::string working_directory();

}  // namespace tarnel
