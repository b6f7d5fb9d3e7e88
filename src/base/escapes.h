// The six escapes of a text: a backslash and a letter that stands for one character. Any other
// backslash stands for itself.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tarnel {

struct Escape {
  char letter;
  char character;
};

inline constexpr std::array<Escape, 6> kEscapes = {{
    {'n', '\n'},
    {'r', '\r'},
    {'b', '\b'},
    {'\'', '\''},
    {'"', '"'},
    {'\\', '\\'},
}};

// The character that a backslash and letter stand for; 0 when they are no escape.
constexpr char unescaped(char letter) {
  for (const Escape& e : kEscapes)
    if (e.letter == letter) return e.character;
  return 0;
}

// The letter that writes c after a backslash; 0 when c has no escape.
constexpr char escape_letter(char c) {
  for (const Escape& e : kEscapes)
    if (e.character == c) return e.letter;
  return 0;
}

// Walks a text in its written form with each escape decoded once: plain(run) for every run
// without escapes, escaped(c) for the character of every escape.
template <class Plain, class Escaped>
void walk_escapes(std::string_view written, Plain&& plain, Escaped&& escaped) {
  const size_t n = written.size();
  size_t i = 0;
  while (i < n) {
    size_t j = written.find('\\', i);
    // A backslash that escapes nothing stays in the run, and so does the character after it.
    while (j != std::string_view::npos && j + 1 < n && !unescaped(written[j + 1]))
      j = written.find('\\', j + 2);
    if (j == std::string_view::npos || j + 1 >= n) {
      plain(written.substr(i));
      return;
    }
    if (j > i) plain(written.substr(i, j - i));
    escaped(unescaped(written[j + 1]));
    i = j + 2;
  }
}

// The characters a written text stands for, appended to out.
inline void append_unescaped(std::string& out, std::string_view written) {
  walk_escapes(
      written, [&](std::string_view run) { out += run; }, [&](char c) { out += c; });
}

}  // namespace tarnel
