// Byte strings wrapped as Object("bytes", ...): made by encode and socket.recv, read by the
// socket members that send.
#pragma once

#include <string>

#include "base/value.h"

namespace tarnel {

struct Bytes : HostValue {
  std::string data;
};

}  // namespace tarnel
