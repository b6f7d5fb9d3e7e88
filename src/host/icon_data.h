// The window icon. tools/make_icon.cpp drew it once; the data is checked in, and nothing
// builds it.
#pragma once

#include <string_view>

namespace tarnel {

// A 500 by 500 RGBA PNG as base64 text; its encoding's closing "=" is not stored.
extern const std::string_view ICON_DATA;

}  // namespace tarnel
