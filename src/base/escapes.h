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

namespace escapes_detail {
constexpr std::array<char, 128> unescaped_table() {
  std::array<char, 128> t{};
  for (const Escape& e : kEscapes) t[static_cast<unsigned char>(e.letter)] = e.character;
  return t;
}
inline constexpr std::array<char, 128> kUnescaped = unescaped_table();
}  // namespace escapes_detail

// The character that a backslash and letter stand for; 0 when they are no escape.
constexpr char unescaped(char letter) {
  const auto u = static_cast<unsigned char>(letter);
  return u < 128 ? escapes_detail::kUnescaped[u] : 0;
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
  size_t run = 0;  // where the current run without escapes began
  for (size_t i = 0; i + 1 < n; ++i) {
    if (written[i] != '\\') continue;
    const char c = unescaped(written[i + 1]);
    // A backslash that escapes nothing stays in the run, and so does the character after it,
    // which is no backslash.
    if (c) {
      if (i > run) plain(written.substr(run, i - run));
      escaped(c);
      run = i + 2;
    }
    ++i;
  }
  if (run < n) plain(written.substr(run));
}

// The characters a written text stands for, appended to out.
inline void append_unescaped(std::string& out, std::string_view written) {
  walk_escapes(
      written, [&](std::string_view run) { out += run; }, [&](char c) { out += c; });
}

}  // namespace tarnel
