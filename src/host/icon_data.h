// The window icon, made at build time by tools/make_icon.cpp.
#pragma once

#include <string_view>

namespace tarnel {

// A 500 by 500 RGBA PNG as base64 text; its encoding's closing "=" is not stored.
extern const std::string_view ICON_DATA;

}  // namespace tarnel
