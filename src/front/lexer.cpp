#include "front/lexer.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/escapes.h"
#include "base/utf8.h"
#include "front/keywords.h"

namespace tarnel {

namespace {

enum class Cls : uint8_t { Other, Quote, Digit, Letter, OpChar, Punct, LineEnd, Blank, Comment };

constexpr std::array<Cls, 128> make_ascii_classes() {
  std::array<Cls, 128> t{};
  for (auto& c : t) c = Cls::Other;
  for (char c = '0'; c <= '9'; ++c) t[c] = Cls::Digit;
  for (char c = 'a'; c <= 'z'; ++c) t[c] = Cls::Letter;
  for (char c = 'A'; c <= 'Z'; ++c) t[c] = Cls::Letter;
  // "(" and "=" are operator characters first, so they never reach punctuation.
  for (char c : std::string_view(")=,:;{}[].")) t[c] = Cls::Punct;
  for (char c : std::string_view("+-*/!=><|&$(")) t[c] = Cls::OpChar;
  t['"'] = t['\''] = Cls::Quote;
  t['\n'] = Cls::LineEnd;
  t[' '] = t['\t'] = Cls::Blank;
  t['#'] = Cls::Comment;
  return t;
}
constexpr std::array<Cls, 128> kAscii = make_ascii_classes();

bool is_op_char(unsigned char b) { return b < 128 && kAscii[b] == Cls::OpChar; }

// Numeric type Decimal or Digit: the digits of every script, and superscripts and the like.
bool is_digit(char32_t c) {
  if (c < 128) return c >= '0' && c <= '9';
  int nt = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
  return nt == U_NT_DECIMAL || nt == U_NT_DIGIT;
}

// General categories Lu, Ll, Lt, Lm, Lo.
bool is_letter(char32_t c) {
  if (c < 128) return kAscii[c] == Cls::Letter;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool is_name_start(char32_t c) {
  if (c < 128) return kAscii[c] == Cls::Letter;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START);
}

bool is_name_continue(char32_t c) {
  if (c < 128) return kAscii[c] == Cls::Letter || kAscii[c] == Cls::Digit || c == '_';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE);
}

// Escapes the literal keeps as written; any other one gets its backslash doubled.
bool is_known_escape(char32_t c) { return c < 128 && unescaped(static_cast<char>(c)) != 0; }

std::string char_text(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

// One shared text per operator, punctuation mark and the line end.
struct OpTexts {
  Text ops[12];  // the fixed "op" operator runs
  Text punct[128];
  Text newline;
  OpTexts() {
    const char* names[12] = {"|", "=", "$(", "(", "+", "-", "*", "/", "+=", "-=", "*=", "/="};
    for (int i = 0; i < 12; ++i) ops[i] = make_text(names[i]);
    for (char c : std::string_view(")=,:;{}[]."))
      punct[static_cast<unsigned char>(c)] = make_text(std::string(1, c));
    newline = make_text("\\n");
  }
  const Text* find_op(std::string_view run) const {
    for (const Text& t : ops)
      if (*t == run) return &t;
    return nullptr;
  }
};

const OpTexts& op_texts() {
  static const OpTexts texts;
  return texts;
}

// Digits of every script converted to ASCII; the first digit that no conversion accepts
// (a superscript, a circled digit) is reported back.
bool to_ascii_digits(std::string_view raw, std::string& ascii, char32_t& bad) {
  ascii.clear();
  ascii.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    auto b = static_cast<unsigned char>(raw[i]);
    if (b < 128) {
      ascii.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const CodePoint c = decode_utf8(raw, i);
    i += c.length;
    const int v = c.valid ? u_charDigitValue(static_cast<UChar32>(c.value)) : -1;
    if (v < 0) {
      bad = c.value;
      return false;
    }
    ascii.push_back(static_cast<char>('0' + v));
  }
  return true;
}

double to_double(const std::string& ascii) {
  double d = 0;
  auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), d);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Too large for a double is inf, too small is 0.0; digits before the point decide.
    for (char c : ascii) {
      if (c == '.') break;
      if (c != '0') return HUGE_VAL;
    }
    return 0.0;
  }
  return d;
}

}  // namespace

const Text& operator_text(std::string_view op) {
  const OpTexts& texts = op_texts();
  if (op.size() == 1 && texts.punct[static_cast<unsigned char>(op[0])])
    return texts.punct[static_cast<unsigned char>(op[0])];
  return *texts.find_op(op);
}

Lexer::Lexer(Text fn, std::string_view text, LogRef log, long ln)
    : positions_(std::move(fn)),
      ftxt_(make_text(text)),
      text_(*ftxt_),
      log_(std::move(log)),
      start_ln_(ln),
      ln_(ln) {}

CodePoint Lexer::peek(size_t at) const {
  auto b = static_cast<unsigned char>(text_[at]);
  if (b < 128) return {b, 1, true};
  return decode_utf8(text_, at);
}

PosRef Lexer::position(long ln) { return positions_.make(ln); }

Failure Lexer::error(std::string message, long ln) {
  return fail(log_, std::move(message), position(ln));
}

Result<TokenList> Lexer::make_tokens() {
  idx_ = 0;
  ln_ = start_ln_;
  const size_t n = text_.size();
  TokenList tokens;
  // Room for a token per two characters: what is never written takes no memory, and a long
  // script would otherwise hold two copies of its tokens at a growth.
  tokens.reserve(n / 2 + 4);
  const OpTexts& ops = op_texts();
  while (idx_ < n) {
    auto b = static_cast<unsigned char>(text_[idx_]);
    Cls cls = Cls::Other;
    CodePoint ch{b, 1, true};
    if (b < 128) {
      cls = kAscii[b];
    } else {
      ch = peek(idx_);
      if (is_digit(ch.value)) {
        cls = Cls::Digit;
      } else if (is_letter(ch.value)) {
        // A letter that cannot begin a name would take no character: refuse it.
        cls = is_name_start(ch.value) ? Cls::Letter : Cls::Other;
      }
    }
    switch (cls) {
      case Cls::Quote:
        CHECK(make_string(tokens));
        break;
      case Cls::Digit:
        CHECK(make_number(tokens));
        break;
      case Cls::Letter:
        make_identifier(tokens);
        break;
      case Cls::OpChar:
        CHECK(make_comp_op(tokens));
        break;
      case Cls::Punct:
        tokens.emplace_back(TokType::Op, Value(ops.punct[b]), position(ln_));
        ++idx_;
        break;
      case Cls::LineEnd:
        tokens.emplace_back(TokType::Newline, Value(ops.newline), position(ln_));
        ++idx_;
        ++ln_;
        break;
      case Cls::Blank:
        ++idx_;
        break;
      case Cls::Comment: {
        // The comment takes its line end with it: no "newline" token for that line.
        size_t end = text_.find('\n', idx_);
        if (end == std::string_view::npos) {
          idx_ = n;
        } else {
          idx_ = end + 1;
          ++ln_;
        }
        break;
      }
      case Cls::Other:
        return error("illegal character: '" + char_text(ch.value) + "'", ln_);
    }
  }
  return tokens;
}

Status Lexer::make_string(TokenList& out) {
  const long start_ln = ln_;
  const char delim = text_[idx_];
  ++idx_;
  std::string text;
  bool pending = false;  // a backslash waits for the character it escapes
  const size_t n = text_.size();
  while (idx_ < n) {
    CodePoint ch = peek(idx_);
    if (pending) {
      // The escaped character is taken once and never ends the literal.
      if (!is_known_escape(ch.value)) text.push_back('\\');  // unknown escapes: backslash doubled
      text.push_back('\\');
      pending = false;
    } else if (ch.value == '\\') {
      pending = true;
      ++idx_;
      continue;
    } else if (ch.value == static_cast<unsigned char>(delim)) {
      out.emplace_back(TokType::Str, Value(make_text(std::move(text))), position(start_ln), true);
      ++idx_;
      return ok_status();
    }
    if (!ch.valid)
      append_utf8(text, ch.value);
    else
      text.append(text_.substr(idx_, ch.length));
    if (ch.value == '\n') ++ln_;
    idx_ += ch.length;
  }
  if (pending) return error("unterminated string literal", start_ln);
  return error(std::string("excepted ") + delim, start_ln);
}

Status Lexer::make_number(TokenList& out) {
  const size_t start = idx_;
  const size_t n = text_.size();
  int points = 0;
  while (idx_ < n) {
    CodePoint ch = peek(idx_);
    if (ch.value == '.') {
      ++points;
    } else if (!is_digit(ch.value)) {
      break;
    }
    idx_ += ch.length;
  }
  std::string_view raw = text_.substr(start, idx_ - start);
  if (points > 1) return error("too many decimal points (got " + std::string(raw) + ")", ln_);
  std::string ascii;
  char32_t bad = 0;
  if (!to_ascii_digits(raw, ascii, bad))
    return error("illegal character: '" + char_text(bad) + "'", ln_);
  Value v = points == 1 ? Value(to_double(ascii)) : Value(*Integer::parse(ascii));
  out.emplace_back(TokType::Num, std::move(v), position(ln_));
  return ok_status();
}

void Lexer::make_identifier(TokenList& out) {
  const size_t start = idx_;
  idx_ += peek(idx_).length;  // the main loop checked the first character
  const size_t n = text_.size();
  while (idx_ < n) {
    CodePoint ch = peek(idx_);
    if (!is_name_continue(ch.value)) break;
    idx_ += ch.length;
  }
  std::string_view name = text_.substr(start, idx_ - start);
  if (const Text* key = find_keyword(name)) {
    out.emplace_back(TokType::Key, Value(*key), position(ln_));
    return;
  }
  out.emplace_back(intern(name), position(ln_));
}

Status Lexer::make_comp_op(TokenList& out) {
  const size_t start = idx_;
  const size_t n = text_.size();
  while (idx_ < n && is_op_char(static_cast<unsigned char>(text_[idx_]))) ++idx_;
  std::string_view run = text_.substr(start, idx_ - start);
  if (const Text* op = op_texts().find_op(run)) {
    out.emplace_back(TokType::Op, Value(*op), position(ln_));
  } else if (const Text* cmp = find_comparison_operator(run)) {
    out.emplace_back(TokType::CompOp, Value(*cmp), position(ln_));
  } else {
    return error("invalid operator (got '" + std::string(run) + "')", ln_);
  }
  return ok_status();
}

}  // namespace tarnel
