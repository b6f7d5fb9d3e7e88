/*
 * Decides what counts as valid UTF-8 in one place, decode_utf8, and builds the walks over a text
 * on it. The checking, counting and offset loops step by the length it gives, which is at least 1
 * even for a bad byte, so they move forward on any input. Runs of ASCII skip the decoder, by
 * single bytes when checking and by whole words when counting or seeking.
 */
#include "base/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel {

// Each later byte adds six bits: for E2 82 AC the value goes 0x2, 0x82, 0x20AC.
CodePoint decode_utf8(std::string_view s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  const unsigned char c = p[at];
  if (c < 0x80) return {c, 1, true};
  constexpr CodePoint kBad{U'\uFFFD', 1, false};
  size_t len;
  char32_t value;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // C0 and C1 could only spell values below 0x80, which one byte already holds, so they end as
  // kBad, as does a stray continuation byte.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    value = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    value = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    value = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return kBad;
  }
  for (size_t k = 1; k < len; ++k) {
    const bool in_range =
        at + k < n && p[at + k] >= (k == 1 ? lo : 0x80) && p[at + k] <= (k == 1 ? hi : 0xBF);
    // Only the first byte is given up and the walk resumes at the next: a text cut off after E2 82
    // ends in two bad characters.
    if (!in_range) return kBad;
    value = (value << 6) | (p[at + k] & 0x3F);
  }
  return {value, len, true};
}

size_t invalid_utf8_at(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const CodePoint cp = decode_utf8(s, i);
    if (!cp.valid) return i;
    i += cp.length;
  }
  return std::string_view::npos;
}

std::string describe_invalid_byte(std::string_view bytes, size_t at) {
  static const char hex[] = "0123456789abcdef";
  const auto b = static_cast<unsigned char>(bytes[at]);
  return std::string("byte 0x") + hex[b >> 4] + hex[b & 15] + " at offset " + std::to_string(at);
}

size_t count_code_points(std::string_view s) {
  const size_t n = s.size();
  const char* d = s.data();
  size_t i = 0;
  // ASCII words first, the commonest text, in a loop of their own; a rest as the word that ends
  // the text, whose bytes before i are known ASCII already.
  bool by_words = n >= 8;
#if defined(__SSE2__)
  // Sixteen bytes a step where the machine has the vector instructions for it.
  auto high_bits = [&](size_t at) {
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at)));
  };
  if (n >= 16) {
    // The loop below that mixes words and single characters takes over where this one stops, so
    // the eight-byte pass is not needed.
    by_words = false;
    for (; i + 16 <= n; i += 16)
      if (high_bits(i) != 0) break;
    // The last load overlaps bytes already seen: with n = 20 it covers 4 to 19. When the loop
    // broke off early, i + 16 is still within n and the count goes on below.
    if (i + 16 > n && (i == n || high_bits(n - 16) == 0)) return n;
  }
#endif
  if (by_words) {
    uint64_t word;
    for (; i + 8 <= n; i += 8) {
      std::memcpy(&word, d + i, 8);
      if ((word & 0x8080808080808080) != 0) break;
    }
    if (i + 8 > n) {
      if (i == n) return n;
      std::memcpy(&word, d + n - 8, 8);
      if ((word & 0x8080808080808080) == 0) return n;
    }
  }
  // All bytes before i are ASCII, so they count one each.
  size_t count = i;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, d + i, 8);
      if ((word & 0x8080808080808080) == 0) {
        count += 8;
        i += 8;
        continue;
      }
    } else if constexpr (std::endian::native == std::endian::little) {
      // Fewer than eight left: the top bytes of the word that ends the text.
      if (n >= 8) {
        uint64_t word;
        std::memcpy(&word, d + n - 8, 8);
        // The shift drops the bytes before i, which may belong to a character already counted:
        // with three left it is 40 bits. One to seven are left here, so it stays below 64.
        if (((word >> (8 * (8 - (n - i)))) & 0x8080808080808080) == 0) return count + (n - i);
      }
    }
    i += utf8_length_at(s, i);
    ++count;
  }
  return count;
}

size_t code_point_offset(std::string_view s, size_t index) {
  size_t i = 0;
  while (index > 0 && i < s.size()) {
    // Eight ASCII bytes are eight code points.
    if (index >= 8 && i + 8 <= s.size()) {
      // With fewer than eight still to go a word would overshoot: index 9 in twelve ASCII bytes
      // takes one word and then one single step.
      uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080) == 0) {
        i += 8;
        index -= 8;
        continue;
      }
    }
    i += utf8_length_at(s, i);
    --index;
  }
  return i;
}

// The lead byte takes the top bits and each later byte six more: U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace tarnel
