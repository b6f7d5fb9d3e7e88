// The string module: texts as sequences of code points.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>

#include "base/failures.h"
#include "builtins/args.h"
#include "builtins/modules.h"

namespace tarnel {

namespace {

#define STRING_OP(name)                                                                         \
  Result<Token> execute__string__##name(std::vector<Token>& args, const LogRef& log, VarTable*, \
                                        const PosRef&)

// Bytes of the code point that starts at s[i]. A malformed sequence counts one byte per
// character, so no walk ever reads past the end.
size_t char_length(std::string_view s, size_t i) {
  unsigned char lead = static_cast<unsigned char>(s[i]);
  size_t n = lead < 0x80                   ? 1
             : lead >= 0xF0 && lead < 0xF8 ? 4
             : lead >= 0xE0                ? 3
             : lead >= 0xC0                ? 2
                                           : 1;
  if (n == 1 || i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

size_t char_count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += char_length(s, i)) ++n;
  return n;
}

// Byte offset of character `index` (0 <= index <= count).
size_t offset_of(std::string_view s, size_t index) {
  size_t i = 0;
  for (; index > 0 && i < s.size(); --index) i += char_length(s, i);
  return i;
}

// Steps whose time grows with the text look at the console interrupt once in this many
// (plus one) bytes or pieces: often enough to end within a fraction of a second.
constexpr size_t kCheckEvery = (size_t(1) << 16) - 1;

Token text_token(std::string s, const PosRef& at) {
  return Token(TokType::Str, Value::text(std::move(s)), at);
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Full Unicode case mapping with the root locale (so the sharp s upper-cases to "SS").
std::string change_case(const std::string& s, bool upper) {
  if (is_ascii(s)) {
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
      if ((i & kCheckEvery) == kCheckEvery) check_interrupt();
      char& c = out[i];
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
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
  return out;
}

Result<Token> case_member(std::vector<Token>& args, const LogRef& log, std::string_view member,
                          bool upper) {
  const Token& s = args[0];
  CHECK(expect_type(s, TokType::Str, log, member, kMustBeString, s.pos));
  return text_token(change_case(s.text(), upper), s.pos);
}

// The text arguments of count, replace and split, all refused with one message.
Status all_texts(const std::vector<Token>& args, const LogRef& log, std::string_view member) {
  for (const Token& t : args)
    if (t.type != TokType::Str) return all_operands_error(log, member, args[0].pos);
  return ok_status();
}

STRING_OP(count) {
  CHECK(all_texts(args, log, "count"));
  std::string_view s = args[0].text(), v = args[1].text();
  int64_t n = 0;
  if (v.empty()) {
    n = static_cast<int64_t>(char_count(s)) + 1;
  } else {
    // UTF-8 is self-synchronising: a byte match of a whole text falls on character bounds.
    for (size_t at = s.find(v); at != std::string_view::npos; at = s.find(v, at + v.size()))
      if ((++n & kCheckEvery) == 0) check_interrupt();
  }
  return Token(TokType::Num, Value(n), args[0].pos);
}

STRING_OP(getchar) {
  const Token& s = args[0];
  const Token& index = args[1];
  CHECK(expect_type(s, TokType::Str, log, "getchar", nth_argument(1, kMustBeString), s.pos));
  CHECK(
      expect_type(index, TokType::Num, log, "getchar", nth_argument(2, kMustBeNumber), index.pos));
  if (!index.value.is_int())
    return fail(log, "operand for getchar argument #2 must be a integer", index.pos);
  const std::string& text = s.text();
  const Integer& i = index.value.as_int();
  const int64_t n = static_cast<int64_t>(char_count(text));
  // An index beyond a machine word lies beyond every text.
  int64_t k = i.is_small() ? i.small() : n;
  if (k < 0) k += n;
  if (k < 0 || k >= n) return fail(log, "index out of range", index.pos);
  size_t from = offset_of(text, static_cast<size_t>(k));
  return text_token(text.substr(from, char_length(text, from)), s.pos);
}

STRING_OP(replace) {
  CHECK(all_texts(args, log, "replace"));
  const std::string& s = args[0].text();
  std::string_view old = args[1].text(), with = args[2].text();
  std::string out;
  if (old.empty()) {
    out.reserve(s.size() + (s.size() + 1) * with.size());
    for (size_t i = 0, k = 0; i < s.size(); ++k) {
      if ((k & kCheckEvery) == kCheckEvery) check_interrupt();
      size_t len = char_length(s, i);
      out += with;
      out.append(s, i, len);
      i += len;
    }
    out += with;
  } else {
    size_t from = 0, k = 0;
    for (size_t at = s.find(old); at != std::string::npos; at = s.find(old, from)) {
      if ((++k & kCheckEvery) == 0) check_interrupt();
      out.append(s, from, at - from);
      out += with;
      from = at + old.size();
    }
    out.append(s, from, std::string::npos);
  }
  return text_token(std::move(out), args[0].pos);
}

STRING_OP(lower) { return case_member(args, log, "lower", false); }

STRING_OP(upper) { return case_member(args, log, "upper", true); }

STRING_OP(reverse) {
  const Token& s = args[0];
  CHECK(expect_type(s, TokType::Str, log, "reverse", kMustBeString, s.pos));
  const std::string& text = s.text();
  std::string out(text.size(), '\0');
  size_t end = text.size();
  for (size_t i = 0, k = 0; i < text.size(); ++k) {
    if ((k & kCheckEvery) == kCheckEvery) check_interrupt();
    size_t len = char_length(text, i);
    end -= len;
    text.copy(out.data() + end, len, i);
    i += len;
  }
  return text_token(std::move(out), s.pos);
}

STRING_OP(split) {
  CHECK(all_texts(args, log, "split"));
  const std::string& s = args[0].text();
  std::string_view v = args[1].text();
  auto t = make_table();
  if (v.empty()) {
    for (size_t i = 0, k = 0; i < s.size(); ++k) {
      if ((k & kCheckEvery) == kCheckEvery) check_interrupt();
      size_t len = char_length(s, i);
      t->add(Value::text(s.substr(i, len)));
      i += len;
    }
  } else {
    size_t from = 0, k = 0;
    for (size_t at = s.find(v); at != std::string::npos; at = s.find(v, from)) {
      if ((++k & kCheckEvery) == 0) check_interrupt();
      t->add(Value::text(s.substr(from, at - from)));
      from = at + v.size();
    }
    t->add(Value::text(s.substr(from)));
  }
  return Token(TokType::Table, Value(t), args[0].pos);
}

// A bound of sub: negative counts from the end, then clamped to 0..n.
size_t clamp_bound(const Integer& b, size_t n) {
  const int64_t len = static_cast<int64_t>(n);
  if (!b.is_small()) return b.sign() < 0 ? 0 : n;
  int64_t v = b.small();
  if (v < 0) v = v < -len ? 0 : v + len;
  return static_cast<size_t>(v > len ? len : v);
}

STRING_OP(sub) {
  const Token& s = args[0];
  const PosRef& at = s.pos;
  CHECK(expect_type(s, TokType::Str, log, "sub", nth_argument(1, kMustBeString), at));
  CHECK(expect_type(args[1], TokType::Num, log, "sub", nth_argument(2, kMustBeNumber), at));
  if (!args[1].value.is_int())
    return operand_error(log, "sub", nth_argument(2, kMustBeInteger), at);
  CHECK(expect_type(args[2], TokType::Num, log, "sub", nth_argument(3, kMustBeNumber), at));
  if (!args[2].value.is_int())
    return operand_error(log, "sub", nth_argument(3, kMustBeInteger), at);
  const std::string& text = s.text();
  const size_t n = char_count(text);
  size_t start = clamp_bound(args[1].value.as_int(), n);
  size_t end = clamp_bound(args[2].value.as_int(), n);
  if (start >= end) return text_token(std::string(), at);
  size_t from = offset_of(text, start);
  size_t to = from + offset_of(std::string_view(text).substr(from), end - start);
  return text_token(text.substr(from, to - from), at);
}

#undef STRING_OP

const BuiltinDef kMembers[] = {
    {"count", {"string", "value"}, execute__string__count},
    {"getchar", {"string", "index"}, execute__string__getchar},
    {"replace", {"string", "old", "new"}, execute__string__replace},
    {"lower", {"string"}, execute__string__lower},
    {"upper", {"string"}, execute__string__upper},
    {"reverse", {"string"}, execute__string__reverse},
    {"split", {"string", "value"}, execute__string__split},
    {"sub", {"string", "start", "end"}, execute__string__sub},
};

}  // namespace

const ModuleDef* string_module() {
  static const ModuleDef def{"string", kMembers};
  return &def;
}

}  // namespace tarnel
