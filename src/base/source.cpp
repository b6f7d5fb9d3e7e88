/*
 * Checks a script's bytes as UTF-8 before folding its line ends, so that the offset in a failure
 * counts bytes as they stood in the file.
 */
#include "base/source.h"

#include "base/failures.h"
#include "base/utf8.h"

namespace tarnel {

std::string to_line_feeds(std::string text) {
  size_t from = text.find('\r');
  if (from == std::string::npos) return text;
  // In place: a line end never grows.
  size_t to = from;
  for (; from < text.size(); ++from) {
    if (text[from] != '\r') {
      text[to++] = text[from];
      continue;
    }
    text[to++] = '\n';
    // The pair is one line end: "a\r\nb" shrinks from four bytes to three.
    if (from + 1 < text.size() && text[from + 1] == '\n') ++from;
  }
  text.resize(to);
  return text;
}

std::string source_text(std::string bytes) {
  const size_t bad = invalid_utf8_at(bytes);
  if (bad != std::string::npos)
    throw HostFailure("cannot decode the script as UTF-8: " + describe_invalid_byte(bytes, bad));
  return to_line_feeds(std::move(bytes));
}

}  // namespace tarnel
