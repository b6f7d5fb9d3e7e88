// Text files as scripts see them: UTF-8 whatever the locale, every line end read as "\n".
// Failures other than a missing file are HostFailures naming the path and the host's reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

// True when path names an existing regular file (symbolic links followed); never fails.
bool is_regular_file(std::string_view path);

// The whole text of a file with "\r\n" and lone "\r" turned into "\n"; nullopt when the file
// or a directory on the path is missing (or the path is empty). A directory, a refused access
// or bytes that are not UTF-8 are HostFailures.
std::optional<std::string> read_text_file(std::string_view path);

// Creates an empty file; anything already at path is a HostFailure and is left untouched.
void create_text_file(std::string_view path);

enum class WriteMode { Replace, Append };

// Writes all of text (which must be UTF-8; checked before the file is opened). False when the
// file's directory is missing, nothing created. A failed write leaves an appended file as it
// was and a replaced file empty, then is a HostFailure, as is a failed close. before_device,
// when given, runs before writing to anything but a regular file: a device such as /dev/stdout
// shares the console, whose buffered output must come first.
bool write_text_file(std::string_view path, std::string_view text, WriteMode mode,
                     void (*before_device)() = nullptr);

}  // namespace tarnel
