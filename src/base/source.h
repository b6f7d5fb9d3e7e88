// Source texts as the interpreter reads them: UTF-8 with every line end a line feed.
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

// Offset of the first byte that does not belong to valid UTF-8, or npos.
size_t invalid_utf8_at(std::string_view bytes);

// The text of a script file: "\r\n" and lone "\r" become "\n". Throws HostFailure when the
// bytes are no valid UTF-8.
std::string source_text(std::string bytes);

}  // namespace tarnel
