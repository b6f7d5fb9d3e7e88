// Byte strings wrapped as Object("bytes", ...): made by encode and socket.recv, read by the
// socket members that send.
#pragma once

#include <string>

#include "base/value.h"
#include "core/objects.h"
#include "front/token.h"

namespace tarnel {

struct Bytes : HostValue {
  std::string data;
};

// An "object" token holding a bytes Object.
inline Token bytes_token(std::shared_ptr<Bytes> bytes, PosRef pos) {
  return Token(TokType::Object, Value(make_shared_ref<Object>("bytes", std::move(bytes))),
               std::move(pos));
}

}  // namespace tarnel
