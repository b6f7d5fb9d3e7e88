// Source texts as the interpreter reads them: UTF-8 with every line end a line feed.
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

// "\r\n" and lone "\r" turned into "\n"; every other byte as it was.
std::string to_line_feeds(std::string text);

// The text of a script file: "\r\n" and lone "\r" become "\n". Throws HostFailure when the
// bytes are no valid UTF-8.
std::string source_text(std::string bytes);

}  // namespace tarnel
