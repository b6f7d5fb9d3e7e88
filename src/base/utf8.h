// Walking UTF-8 texts by code point. Texts of scripts are valid UTF-8 (every way in checks
// them); where bytes are not, each byte outside a valid sequence counts as one character,
// U+FFFD, so that no walk reads past the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnel {

struct CodePoint {
  char32_t value;  // U+FFFD for bytes that are no valid UTF-8
  size_t length;   // bytes it takes, at least 1
  bool valid;
};

// The code point that begins at byte `at` (at < s.size()).
CodePoint decode_utf8(std::string_view s, size_t at);

// Bytes of the code point that begins at byte `at` (at < s.size()).
inline size_t utf8_length_at(std::string_view s, size_t at) {
  if (static_cast<unsigned char>(s[at]) < 0x80) return 1;
  return decode_utf8(s, at).length;
}

// Offset of the first byte that does not belong to valid UTF-8, or npos.
size_t invalid_utf8_at(std::string_view s);

// "byte 0xNN at offset N": where bytes stop being UTF-8, as failures describe it.
std::string describe_invalid_byte(std::string_view bytes, size_t at);

// How many code points s holds.
size_t count_code_points(std::string_view s);

// Byte offset of code point `index` (s.size() when index is the count or more).
size_t code_point_offset(std::string_view s, size_t index);

// Appends the UTF-8 bytes of a valid scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace tarnel
