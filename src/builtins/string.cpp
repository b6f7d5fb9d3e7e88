// The string module: texts as sequences of code points.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/failures.h"
#include "base/utf8.h"
#include "builtins/args.h"
#include "builtins/modules.h"

namespace tarnel {

namespace {

// Steps whose time grows with the text look at the console interrupt once in this many
// (plus one) bytes or pieces: often enough to end within a fraction of a second.
constexpr size_t kCheckEvery = (size_t(1) << 16) - 1;

// The most entries a split makes room for before it begins.
constexpr size_t kReserveAtMost = 4096;

// The most separators a split keeps from one search, for a list made without a second.
constexpr size_t kFoundAtMost = 32;
static_assert(kFoundAtMost < kCheckEvery);

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kTops = 0x8080808080808080ULL;

// How far a search for one byte goes eight bytes at a time before memchr takes over: far
// enough for the pieces of a line, short of where memchr's wider steps pay for its start.
constexpr size_t kWordSearch = 64;

// The first c in s at or after from, or npos. Each word is xored with c in every byte; the
// lowest byte that became zero is the match (bytes above it may show falsely, never below).
inline size_t find_byte(std::string_view s, char c, size_t from) {
  const size_t n = s.size();
  if (from >= n) return std::string_view::npos;
  size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    const size_t words_end = std::min(n, from + kWordSearch);
    for (; i + 8 <= words_end; i += 8) {
      uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      const uint64_t x = word ^ pattern;
      const uint64_t zero = (x - kOnes) & ~x & kTops;
      if (zero) return i + static_cast<size_t>(std::countr_zero(zero) >> 3);
    }
    if (i + 8 > n) {
      for (; i < n; ++i)
        if (s[i] == c) return i;
      return std::string_view::npos;
    }
  }
  const void* at = std::memchr(s.data() + i, c, n - i);
  return at ? size_t(static_cast<const char*>(at) - s.data()) : std::string_view::npos;
}

// The first match of a non-empty v in s at or after from, or npos: its first byte searched
// for, the rest compared.
size_t find_text(std::string_view s, std::string_view v, size_t from) {
  if (v.size() == 1) return find_byte(s, v[0], from);
  for (;;) {
    const size_t at = find_byte(s, v[0], from);
    // A match that does not fit before the end leaves no room for any later one.
    if (at == std::string_view::npos || v.size() > s.size() - at) return std::string_view::npos;
    if (std::memcmp(s.data() + at + 1, v.data() + 1, v.size() - 1) == 0) return at;
    from = at + 1;
  }
}

// Whether the bytes at p after the first are those of v after its first; a short rest is
// compared in place rather than by a call.
inline bool same_rest(const char* p, std::string_view v) {
  if (v.size() > 9) return std::memcmp(p + 1, v.data() + 1, v.size() - 1) == 0;
  for (size_t k = 1; k < v.size(); ++k)
    if (p[k] != v[k]) return false;
  return true;
}

// Calls found(at) for every match of a non-empty v in s, left to right, each beginning after
// the one before ends, until found gives false. Candidates for v's first byte are picked out of
// whole words (a byte of the word xored with it is zero exactly where it stands); after a
// stretch without any, memchr looks for the next.
template <class Found>
void each_match(std::string_view s, std::string_view v, Found&& found) {
  if (v.size() > s.size()) return;
  if constexpr (std::endian::native != std::endian::little) {
    for (size_t at = find_text(s, v, 0); at != std::string_view::npos;
         at = find_text(s, v, at + v.size()))
      if (!found(at)) return;
    return;
  }
  constexpr uint64_t kLows = kOnes * 0x7f;
  const size_t last = s.size() - v.size();  // where the last match could begin
  const char first = v[0];
  const uint64_t pattern = kOnes * static_cast<unsigned char>(first);
  size_t next = 0;  // where the next match may begin
  // False once found stops the search.
  auto candidate = [&](size_t at) {
    if (at < next) return true;
    if (!same_rest(s.data() + at, v)) return true;
    next = at + v.size();
    return found(at);
  };
  size_t i = 0, quiet = 0;
  while (i + 8 <= last + 1) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    const uint64_t x = word ^ pattern;
    uint64_t zero = ~(((x & kLows) + kLows) | x | kLows);
    if (zero) {
      quiet = 0;
      for (; zero; zero &= zero - 1)
        if (!candidate(i + static_cast<size_t>(std::countr_zero(zero) >> 3))) return;
      i += 8;
      continue;
    }
    i += 8;
    if ((quiet += 8) < kWordSearch) continue;
    const void* at = std::memchr(s.data() + i, first, last + 1 - i);
    if (!at) return;
    const size_t k = size_t(static_cast<const char*>(at) - s.data());
    if (!candidate(k)) return;
    i = k + 1;
    quiet = 0;
  }
  for (; i <= last; ++i)
    if (s[i] == first && !candidate(i)) return;
}

#if defined(__SSE2__) && defined(__x86_64__)
// Sixteen bytes from p, which need not be aligned.
inline __m128i bytes16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

bool is_ascii(std::string_view s) {
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    seen |= word;
  }
  if (i < s.size() && s.size() >= 8) {
    // A short rest as the word that ends the text, bytes looked at before among it.
    uint64_t word;
    std::memcpy(&word, s.data() + s.size() - 8, 8);
    seen |= word;
  } else {
    for (; i < s.size(); ++i) seen |= static_cast<unsigned char>(s[i]);
  }
  return (seen & 0x8080808080808080ULL) == 0;
}

// ASCII letters of [from, to) changed to the case wanted, eight bytes at a time: a byte
// below 0x80 plus (0x80 - c) reaches the top bit exactly when it is c or above, and no such
// sum carries into the next byte.
void change_ascii_case(std::string& s, size_t from, size_t to, bool upper) {
  const unsigned char first = upper ? 'a' : 'A';
  const uint64_t at_first = kOnes * (0x80 - first);
  const uint64_t past_last = kOnes * (0x80 - (first + 26));
  auto change_word = [&](size_t at) {
    uint64_t word;
    std::memcpy(&word, s.data() + at, 8);
    const uint64_t letters = (word + at_first) & ~(word + past_last) & kTops;
    word ^= letters >> 2;  // 0x80 >> 2 is the case bit
    std::memcpy(s.data() + at, &word, 8);
  };
  size_t i = from;
  for (; i + 8 <= to; i += 8) change_word(i);
  // A short rest as the word that ends the stretch: a letter already changed is out of the
  // range that changes, so the bytes changed before stay as they are.
  if (i < to && to - from >= 8) {
    change_word(to - 8);
    return;
  }
  for (; i < to; ++i) {
    const char c = s[i];
    if (static_cast<unsigned char>(c - first) < 26) s[i] = static_cast<char>(c ^ 0x20);
  }
}

// Full Unicode case mapping with the root locale (so the sharp s upper-cases to "SS").
// Calls step(from, to) over [0, n) in stretches, looking at the interrupt before each offset
// that ends in sixteen one bits: the schedule of a walk by character over an ASCII text.
template <class Step>
void by_stretches(size_t n, Step&& step) {
  for (size_t i = 0; i < n;) {
    const size_t end = std::min(n, i | kCheckEvery);
    step(i, end);
    i = end;
    if (i == n) break;
    check_interrupt();
    step(i, i + 1);
    ++i;
  }
}

// The ASCII text s with its letters changed to the case wanted, written at d, which has room
// for it, in one pass that also tells whether s is ASCII: false, with d partly written, where
// it is not.
bool copy_ascii_case(const std::string& s, char* d, bool upper) {
  const size_t n = s.size();
  const char* p = s.data();
  const unsigned char first = upper ? 'a' : 'A';
  const uint64_t at_first = kOnes * (0x80 - first);
  const uint64_t past_last = kOnes * (0x80 - (first + 26));
#if defined(__SSE2__) && defined(__x86_64__)
  if (n >= 16) {
    // Sixteen bytes a step: a byte plus (0x80 - first) lands in the lowest 26 values of a
    // signed byte exactly when it is a letter of the case to change.
    const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - first));
    const __m128i past = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i bit = _mm_set1_epi8(0x20);
    __m128i any = _mm_setzero_si128();
    auto change_block = [&](size_t at) {
      const __m128i x = bytes16(p + at);
      any = _mm_or_si128(any, x);
      const __m128i letters = _mm_cmplt_epi8(_mm_add_epi8(x, shift), past);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at),
                       _mm_xor_si128(x, _mm_and_si128(letters, bit)));
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16) change_block(i);
    // The rest as the block that ends the text, read from s: the bytes written again are the
    // same.
    if (i < n) change_block(n - 16);
    return _mm_movemask_epi8(any) == 0;
  }
#endif
  uint64_t seen = 0;
  auto change_word = [&](size_t at) {
    uint64_t word;
    std::memcpy(&word, p + at, 8);
    seen |= word;
    word ^= ((word + at_first) & ~(word + past_last) & kTops) >> 2;
    std::memcpy(d + at, &word, 8);
  };
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      seen |= c;
      d[i] = static_cast<char>(static_cast<unsigned char>(c - first) < 26 ? c ^ 0x20 : c);
    }
  } else {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) change_word(i);
    // The rest as the word that ends the text, read from s: the bytes written again are the same.
    if (i < n) change_word(n - 8);
  }
  return (seen & kTops) == 0;
}

// The text is made where it ends up: a copy changed in place, not a string moved into a text.
Text change_case(const std::string& s, bool upper) {
  if (is_ascii(s)) {
    Text text = make_text(s);
    std::string& out = *text_in_place(text);
    by_stretches(out.size(),
                 [&](size_t from, size_t to) { change_ascii_case(out, from, to, upper); });
    return text;
  }
  check_interrupt();  // one step of the library's, which cannot be cut short
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  if (upper)
    u.toUpper(icu::Locale::getRoot());
  else
    u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return make_text(std::move(out));
}

Result<Token> case_member(std::vector<Token>& args, const LogRef& log, std::string_view member,
                          bool upper) {
  const Token& s = args[0];
  CHECK(expect_type(s, TokType::Str, log, member, kMustBeString, s.pos));
  return Token::str(change_case(s.text(), upper), s.pos);
}

bool upper_value(std::span<const Value* const> args, Value& out) {
  if (!args[0]->is_str()) return false;
  out = Value(change_case(args[0]->as_str(), true));
  return true;
}

bool lower_value(std::span<const Value* const> args, Value& out) {
  if (!args[0]->is_str()) return false;
  out = Value(change_case(args[0]->as_str(), false));
  return true;
}

// Whether every argument is a text: count, replace and split refuse any other.
bool all_text_values(std::span<const Value* const> args) {
  for (const Value* v : args)
    if (!v->is_str()) return false;
  return true;
}

// The text arguments of count, replace and split, all refused with one message.
Status all_texts(const std::vector<Token>& args, const LogRef& log, std::string_view member) {
  for (const Token& t : args)
    if (t.type != TokType::Str) return all_operands_error(log, member, args[0].pos);
  return ok_status();
}

// Each byte of x that is zero, and only those, as its top bit.
inline uint64_t zero_bytes(uint64_t x) {
  constexpr uint64_t kLows = kOnes * 0x7f;
  return ~(((x & kLows) + kLows) | x | kLows);
}

#if defined(__SSE2__) && defined(__x86_64__)
// count_short over its first `places` places, sixteen at a time, where places is 16 or more:
// a match adds one to its byte of a sum, which goes into the count before any byte could
// overflow. A flush adds less than kCheckEvery + 1, so the count passes at most one multiple
// of it each time, as it does by words.
int64_t count_short_blocks(const char* p, size_t places, char a, char b, bool two) {
  const __m128i first = _mm_set1_epi8(a), second = _mm_set1_epi8(b), zero = _mm_setzero_si128();
  // Each byte all ones where a match begins.
  auto matches = [&](size_t at) {
    __m128i found = _mm_cmpeq_epi8(bytes16(p + at), first);
    if (two) found = _mm_and_si128(found, _mm_cmpeq_epi8(bytes16(p + at + 1), second));
    return found;
  };
  int64_t n = 0;
  __m128i sums = zero;
  auto flush = [&] {
    const __m128i wide = _mm_sad_epu8(sums, zero);
    const int64_t before = n;
    n += _mm_cvtsi128_si64(wide) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(wide, wide));
    if (((before ^ n) & ~int64_t(kCheckEvery)) != 0) check_interrupt();
    sums = zero;
  };
  size_t i = 0;
  for (size_t blocks = 0; i + 16 <= places; i += 16) {
    sums = _mm_sub_epi8(sums, matches(i));  // all ones is minus one
    if (++blocks == 255) {
      flush();
      blocks = 0;
    }
  }
  if (i < places) {
    // The sixteen places that end at the last, the ones looked at before left out: those
    // whose index in the block is below i - at.
    const size_t at = places - 16;
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i keep = _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(i - at - 1)));
    sums = _mm_sub_epi8(sums, _mm_and_si128(matches(at), keep));
  }
  flush();
  return n;
}
#endif

// The matches in s of v, one byte or two different ones: no two of them can overlap, so the
// matches that begin in a word are counted at once. The interrupt is looked at as often as a
// count by match would look: once each time the count passes a multiple of kCheckEvery + 1.
int64_t count_short(std::string_view s, std::string_view v) {
  const size_t m = v.size();
  if (m > s.size()) return 0;
  const size_t last = s.size() - m;  // where the last match could begin
#if defined(__SSE2__) && defined(__x86_64__)
  if (last + 1 >= 16) return count_short_blocks(s.data(), last + 1, v[0], v[m - 1], m == 2);
#endif
  const uint64_t first = kOnes * static_cast<unsigned char>(v[0]);
  const uint64_t second = kOnes * static_cast<unsigned char>(v[m - 1]);
  // The places of matches that begin in the word at `at`, a mark in each one's top bit.
  auto matches_at = [&](size_t at) {
    uint64_t word;
    std::memcpy(&word, s.data() + at, 8);
    uint64_t found = zero_bytes(word ^ first);
    if (m == 2) {
      std::memcpy(&word, s.data() + at + 1, 8);
      found &= zero_bytes(word ^ second);
    }
    return found;
  };
  int64_t n = 0;
  auto add = [&](uint64_t found) {
    const int64_t before = n;
    n += static_cast<int64_t>(((found >> 7) * kOnes) >> 56);  // the marks summed in the top byte
    if (((before ^ n) & ~int64_t(kCheckEvery)) != 0) check_interrupt();
  };
  size_t i = 0;
  // The word at i + 1 ends at most at the last byte.
  for (; i + 8 <= last + 1; i += 8) add(matches_at(i));
  // A short rest as the word that ends at the last place a match can begin, the places looked
  // at before left out of it.
  if (i <= last && last + 1 >= 8) {
    const size_t at = last + 1 - 8;
    add(matches_at(at) & (~uint64_t(0) << (8 * (i - at))));
    return n;
  }
  for (; i <= last; ++i)
    if (s[i] == v[0] && s[i + m - 1] == v[m - 1] && (++n & kCheckEvery) == 0) check_interrupt();
  return n;
}

int64_t count_in(std::string_view s, std::string_view v) {
  if (v.size() == 1 || (v.size() == 2 && v[0] != v[1])) return count_short(s, v);
  int64_t n = 0;
  if (v.empty()) {
    n = static_cast<int64_t>(count_code_points(s)) + 1;
  } else {
    // UTF-8 is self-synchronising: a byte match of a whole text falls on character bounds.
    each_match(s, v, [&](size_t) {
      if ((++n & kCheckEvery) == 0) check_interrupt();
      return true;
    });
  }
  return n;
}

TARNEL_BUILTIN(execute__string__count) {
  CHECK(all_texts(args, log, "count"));
  return Token::number(count_in(args[0].text(), args[1].text()), args[0].pos);
}

bool count_value(std::span<const Value* const> args, Value& out) {
  if (!all_text_values(args)) return false;
  out = Value(count_in(args[0]->as_str(), args[1]->as_str()));
  return true;
}

// Where the character at index i of text begins, counted from the end when negative; false
// past either end. An index beyond a machine word lies beyond every text.
bool char_offset(const std::string& text, const Integer& i, size_t& from) {
  const int64_t n = static_cast<int64_t>(count_code_points(text));
  int64_t k = i.is_small() ? i.small() : n;
  if (k < 0) k += n;
  if (k < 0 || k >= n) return false;
  from = code_point_offset(text, static_cast<size_t>(k));
  return true;
}

Text char_at(const std::string& text, size_t from) {
  return make_text(std::string_view(text).substr(from, utf8_length_at(text, from)));
}

TARNEL_BUILTIN(execute__string__getchar) {
  const Token& s = args[0];
  const Token& index = args[1];
  CHECK(expect_type(s, TokType::Str, log, "getchar", arg_tail(1, kMustBeString), s.pos));
  CHECK(expect_type(index, TokType::Num, log, "getchar", arg_tail(2, kMustBeNumber), index.pos));
  if (!index.value.is_int())
    return fail(log, "operand for getchar argument #2 must be a integer", index.pos);
  size_t from;
  if (!char_offset(s.text(), index.value.as_int(), from))
    return fail(log, "index out of range", index.pos);
  return Token::str(char_at(s.text(), from), s.pos);
}

bool getchar_value(std::span<const Value* const> args, Value& out) {
  size_t from;
  if (!args[0]->is_str() || !args[1]->is_int() ||
      !char_offset(args[0]->as_str(), args[1]->as_int(), from))
    return false;
  out = Value(char_at(args[0]->as_str(), from));
  return true;
}

std::string replaced(const std::string& s, std::string_view old, std::string_view with) {
  std::string out;
  if (old.empty()) {
    out.reserve(s.size() + (s.size() + 1) * with.size());
    for (size_t i = 0, k = 0; i < s.size(); ++k) {
      if ((k & kCheckEvery) == kCheckEvery) check_interrupt();
      size_t len = utf8_length_at(s, i);
      out += with;
      out.append(s, i, len);
      i += len;
    }
    out += with;
  } else {
    size_t from = 0, k = 0;
    each_match(s, old, [&](size_t at) {
      if ((++k & kCheckEvery) == 0) check_interrupt();
      out.append(s, from, at - from);
      out += with;
      from = at + old.size();
      return true;
    });
    out.append(s, from, std::string::npos);
  }
  return out;
}

TARNEL_BUILTIN(execute__string__replace) {
  CHECK(all_texts(args, log, "replace"));
  return Token::str(replaced(args[0].text(), args[1].text(), args[2].text()), args[0].pos);
}

bool replace_value(std::span<const Value* const> args, Value& out) {
  if (!all_text_values(args)) return false;
  out = Value::text(replaced(args[0]->as_str(), args[1]->as_str(), args[2]->as_str()));
  return true;
}

TARNEL_BUILTIN(execute__string__lower) { return case_member(args, log, "lower", false); }

TARNEL_BUILTIN(execute__string__upper) { return case_member(args, log, "upper", true); }

std::string reversed(const std::string& text) {
  std::string out(text.size(), '\0');
  if (is_ascii(text)) {
    const size_t n = text.size();
    by_stretches(n, [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) out[n - 1 - i] = text[i];
    });
    return out;
  }
  size_t end = text.size();
  for (size_t i = 0, k = 0; i < text.size(); ++k) {
    if ((k & kCheckEvery) == kCheckEvery) check_interrupt();
    size_t len = utf8_length_at(text, i);
    end -= len;
    text.copy(out.data() + end, len, i);
    i += len;
  }
  return out;
}

TARNEL_BUILTIN(execute__string__reverse) {
  const Token& s = args[0];
  CHECK(expect_type(s, TokType::Str, log, "reverse", kMustBeString, s.pos));
  return Token::str(reversed(s.text()), s.pos);
}

bool reverse_value(std::span<const Value* const> args, Value& out) {
  if (!args[0]->is_str()) return false;
  out = Value::text(reversed(args[0]->as_str()));
  return true;
}

// The offsets of c in s, into found: false, with found full, where there are more than
// kFoundAtMost. A byte's matches cannot overlap: each word's are taken from its mask.
bool bytes_at_most(std::string_view s, char c, size_t* found, size_t& n) {
  // Counted here and handed back at the end: a count behind a reference would be written
  // back with every offset, which may lie where it does.
  size_t k = n;
#if defined(__SSE2__) && defined(__x86_64__)
  if (s.size() >= 16) {
    const __m128i pattern = _mm_set1_epi8(c);
    // The offsets of the bits of one block's mask, which begins at `at`.
    auto take = [&](size_t at, uint32_t bits) {
      for (; bits; bits &= bits - 1) {
        if (k == kFoundAtMost) return false;
        found[k++] = at + static_cast<size_t>(std::countr_zero(bits));
      }
      return true;
    };
    auto equal = [&](size_t at) {
      return static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(bytes16(s.data() + at), pattern)));
    };
    size_t i = 0;
    bool all = true;
    for (; all && i + 16 <= s.size(); i += 16) all = take(i, equal(i));
    // The block that ends the text, the bytes looked at before left out of it.
    if (all && i < s.size()) {
      const size_t at = s.size() - 16;
      all = take(at, equal(at) & (~uint32_t(0) << (i - at)));
    }
    n = k;
    return all;
  }
#endif
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    for (uint64_t zero = zero_bytes(word ^ pattern); zero; zero &= zero - 1) {
      if (k == kFoundAtMost) {
        n = k;
        return false;
      }
      found[k++] = i + static_cast<size_t>(std::countr_zero(zero) >> 3);
    }
  }
  // A short rest as the word that ends the text, the bytes looked at before left out of it.
  if (i < s.size() && s.size() >= 8) {
    const size_t at = s.size() - 8;
    uint64_t word;
    std::memcpy(&word, s.data() + at, 8);
    uint64_t zero = zero_bytes(word ^ pattern) & (~uint64_t(0) << (8 * (i - at)));
    for (; zero; zero &= zero - 1) {
      if (k == kFoundAtMost) {
        n = k;
        return false;
      }
      found[k++] = at + static_cast<size_t>(std::countr_zero(zero) >> 3);
    }
    n = k;
    return true;
  }
  for (; i < s.size(); ++i) {
    if (s[i] != c) continue;
    if (k == kFoundAtMost) {
      n = k;
      return false;
    }
    found[k++] = i;
  }
  n = k;
  return true;
}

// The same for a longer v, its matches as each_match finds them.
bool each_match_at_most(std::string_view s, std::string_view v, size_t* found, size_t& n) {
  bool all = true;
  each_match(s, v, [&](size_t at) {
    if (n == kFoundAtMost) {
      all = false;
      return false;
    }
    found[n++] = at;
    return true;
  });
  return all;
}

// A part of a split, made straight from the bytes.
Value split_part(std::string_view bytes) { return Value(make_text(bytes)); }

TableRef split_text(std::string_view s, std::string_view v) {
  auto t = make_table();
  if (v.empty()) {
    t->table.reserve(std::min(s.size(), kReserveAtMost));
    for (size_t i = 0, k = 0; i < s.size(); ++k) {
      if ((k & kCheckEvery) == kCheckEvery) check_interrupt();
      size_t len = utf8_length_at(s, i);
      t->add(split_part(s.substr(i, len)));
      i += len;
    }
  } else {
    // The separators of a short list are found once and kept; the list is made at its size.
    size_t found[kFoundAtMost];
    size_t n = 0;
    const bool all =
        v.size() == 1 ? bytes_at_most(s, v[0], found, n) : each_match_at_most(s, v, found, n);
    if (all) {
      // Entries made in place: a fresh table has no index to keep up.
      TableEntries& entries = t->table;
      entries.reserve(n + 1);
      size_t from = 0;
      for (size_t k = 0; k < n; ++k) {  // too few pieces to look at the interrupt
        entries.push_next(split_part(s.substr(from, found[k] - from)));
        from = found[k] + v.size();
      }
      entries.push_next(split_part(s.substr(from)));
      return t;
    }
    // Counted first (up to a bound: a huge list grows as it always did), so that a longer list
    // is made once at its size.
    size_t pieces = 1;
    for (size_t at = find_text(s, v, 0); at != std::string::npos && pieces < kReserveAtMost;
         at = find_text(s, v, at + v.size()))
      ++pieces;
    t->table.reserve(pieces);
    size_t from = 0, k = 0;
    for (size_t at = find_text(s, v, 0); at != std::string::npos; at = find_text(s, v, from)) {
      if ((++k & kCheckEvery) == 0) check_interrupt();
      t->add(split_part(s.substr(from, at - from)));
      from = at + v.size();
    }
    t->add(split_part(s.substr(from)));
  }
  return t;
}

TARNEL_BUILTIN(execute__string__split) {
  CHECK(all_texts(args, log, "split"));
  return Token::table(split_text(args[0].text(), args[1].text()), args[0].pos);
}

bool split_value(std::span<const Value* const> args, Value& out) {
  if (!all_text_values(args)) return false;
  out = Value(split_text(args[0]->as_str(), args[1]->as_str()));
  return true;
}

// A table that nothing but its binding holds, of texts and numbers alone, which a new list
// may be written over: no one can tell it from a fresh one. No longer than a short split's
// list, so that the room of a long one is not kept.
Table* table_to_rewrite(const Value& v) {
  if (!v.is_table() || v.as_table().use_count() != 1) return nullptr;
  Table& t = *v.as_table();
  if (t.r || t.table.size() > kFoundAtMost + 1) return nullptr;
  const bool other =
      t.table.any_value([](const Value& v) { return !v.is_str() && !v.is_number(); });
  return other ? nullptr : &t;
}

// to made the bytes of part, which lie elsewhere. A split's pieces are short and mostly as long
// as the ones they replace: the length is set in line and the bytes copied in two words or
// fewer, where an assign would take a replace and a copy call for each.
[[gnu::always_inline]] inline void write_over(std::string& to, std::string_view part) {
  const size_t n = part.size();
  to.resize(n);
  char* d = to.data();
  const char* p = part.data();
  if (n > 16) {
    std::memcpy(d, p, n);
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = p[i];
  }
}

// Room a text keeps for another value written over it: past this, and past twice what the
// value needs, the text is made afresh so that a large one does not stay alive.
constexpr size_t kReusedRoomAtMost = 256;

// upper_value or lower_value into the binding out, whose text is written over when only it
// holds the text, its room is not much more than the result needs and the text is ASCII.
bool case_into(std::span<const Value* const> args, Value& out, bool upper) {
  if (!args[0]->is_str()) return false;
  const std::string& s = args[0]->as_str();
  std::string* to = out.is_str() ? text_in_place(out.as_text_ref()) : nullptr;
  if (!to || to->capacity() > std::max(kReusedRoomAtMost, 2 * s.size()) ||
      ((to == &s || s.size() > kCheckEvery) && !is_ascii(s))) {
    out = Value(change_case(s, upper));
    return true;
  }
  if (to != &s && s.size() <= kCheckEvery) {
    // One stretch, with no look at the interrupt: read, checked and changed in one pass.
    to->resize(s.size());
    if (!copy_ascii_case(s, to->data(), upper)) out = Value(change_case(s, upper));
    return true;
  }
  if (to != &s) write_over(*to, s);
  by_stretches(to->size(),
               [&](size_t from, size_t end) { change_ascii_case(*to, from, end, upper); });
  return true;
}

bool upper_into(std::span<const Value* const> args, Value& out) {
  return case_into(args, out, true);
}

bool lower_into(std::span<const Value* const> args, Value& out) {
  return case_into(args, out, false);
}

// split_value into the binding out, whose list of texts is written over when only it holds
// the list and the separators are few.
bool split_into(std::span<const Value* const> args, Value& out) {
  if (!all_text_values(args)) return false;
  const std::string_view s = args[0]->as_str(), v = args[1]->as_str();
  Table* t = v.empty() ? nullptr : table_to_rewrite(out);
  size_t found[kFoundAtMost + 1];  // the last piece ends at the text's end
  size_t n = 0;
  if (t &&
      (v.size() == 1 ? bytes_at_most(s, v[0], found, n) : each_match_at_most(s, v, found, n))) {
    found[n] = s.size();
    // The texts are read before any is written over: s and v belong to texts held elsewhere.
    // The pieces are written in order, each from where the one before ended.
    size_t from = 0;
    t->table.rewrite_texts(n + 1, [&](size_t k, std::string& to) {
      write_over(to, std::string_view(s.data() + from, found[k] - from));
      from = found[k] + v.size();
    });
    return true;
  }
  out = Value(split_text(s, v));
  return true;
}

// A bound of sub: negative counts from the end, then clamped to 0..n.
size_t clamp_bound(const Integer& b, size_t n) {
  const int64_t len = static_cast<int64_t>(n);
  if (!b.is_small()) return b.sign() < 0 ? 0 : n;
  int64_t v = b.small();
  if (v < 0) v = v < -len ? 0 : v + len;
  return static_cast<size_t>(v > len ? len : v);
}

// The code points [start, end) of text, the bounds as sub takes them.
Text sub_text(const std::string& text, const Integer& start_at, const Integer& end_at) {
  const size_t n = count_code_points(text);
  size_t start = clamp_bound(start_at, n);
  size_t end = clamp_bound(end_at, n);
  if (start >= end) return make_text(std::string());
  size_t from = code_point_offset(text, start);
  size_t to = from + code_point_offset(std::string_view(text).substr(from), end - start);
  return make_text(std::string_view(text).substr(from, to - from));
}

TARNEL_BUILTIN(execute__string__sub) {
  const Token& s = args[0];
  const PosRef& at = s.pos;
  CHECK(expect_type(s, TokType::Str, log, "sub", arg_tail(1, kMustBeString), at));
  CHECK(expect_type(args[1], TokType::Num, log, "sub", arg_tail(2, kMustBeNumber), at));
  if (!args[1].value.is_int()) return operand_error(log, "sub", arg_tail(2, kMustBeInteger), at);
  CHECK(expect_type(args[2], TokType::Num, log, "sub", arg_tail(3, kMustBeNumber), at));
  if (!args[2].value.is_int()) return operand_error(log, "sub", arg_tail(3, kMustBeInteger), at);
  return Token::str(sub_text(s.text(), args[1].value.as_int(), args[2].value.as_int()), at);
}

bool sub_value(std::span<const Value* const> args, Value& out) {
  if (!args[0]->is_str() || !args[1]->is_int() || !args[2]->is_int()) return false;
  out = Value(sub_text(args[0]->as_str(), args[1]->as_int(), args[2]->as_int()));
  return true;
}

const BuiltinDef kMembers[] = {
    {"count", {"string", "value"}, execute__string__count, {}, count_value, all_text_values},
    {"getchar", {"string", "index"}, execute__string__getchar, {}, getchar_value},
    {"replace", {"string", "old", "new"}, execute__string__replace, {}, replace_value},
    {"lower", {"string"}, execute__string__lower, {}, lower_value, nullptr, lower_into},
    {"upper", {"string"}, execute__string__upper, {}, upper_value, nullptr, upper_into},
    {"reverse", {"string"}, execute__string__reverse, {}, reverse_value},
    {"split", {"string", "value"}, execute__string__split, {}, split_value, nullptr, split_into},
    {"sub", {"string", "start", "end"}, execute__string__sub, {}, sub_value},
};

}  // namespace

const ModuleDef* string_module() {
  static const ModuleDef def{"string", kMembers};
  return &def;
}

}  // namespace tarnel
