/*
 * Cuts an expression into the pieces a grammar reads, one per call of next(), from written
 * characters or from a run of tokens. Both sources move a position forward only, answer End again
 * on each call past the end, and leave by exception when they can give no piece: SyntaxAbort
 * through syntax(), or Unsupported from a token run. Pieces hold views and pointers rather than
 * copies, so the text, tokens and bound values must stay alive and unchanged while a piece is in
 * use.
 */
#include "eval/exprtext_sources.h"

#include <cmath>

#include "core/vartable.h"

namespace tarnel::exprtext {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || is_digit(c);
}

}  // namespace

void TextSource::next(Piece& cur) {
  while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
  if (p_ >= s_.size()) {
    cur = Piece{LexemeKind::End, {}};
    return;
  }
  const char c = s_[p_];
  const size_t start = p_;
  auto one = [&](LexemeKind kind, size_t len) {
    p_ += len;
    cur = Piece{kind, s_.substr(start, len)};
  };
  if (const LexemeKind op = eval::operator_lexeme(c); op != LexemeKind::End) return one(op, 1);
  // At the last character d is a NUL, so a final '<' still reads as Lt and a lone '=' fails.
  const char d = p_ + 1 < s_.size() ? s_[p_ + 1] : '\0';
  switch (c) {
    case '=':
      if (d == '=') return one(LexemeKind::Eq, 2);
      syntax();
    case '!':
      if (d == '=') return one(LexemeKind::Ne, 2);
      syntax();
    case '<':
      if (d == '=') return one(LexemeKind::Le, 2);
      return one(LexemeKind::Lt, 1);
    case '>':
      if (d == '=') return one(LexemeKind::Ge, 2);
      return one(LexemeKind::Gt, 1);
    case '\'':
      return scan_quoted(cur);
    default:
      break;
  }
  // Must come before the word test, since is_word_char also accepts digits.
  if (is_digit(c)) return scan_number(cur);
  if (is_word_char(c)) {
    while (p_ < s_.size() && is_word_char(s_[p_])) ++p_;
    std::string_view w = s_.substr(start, p_ - start);
    LexemeKind kind = LexemeKind::Word;
    // Compared only once the whole word is taken, so "order" stays a Word and does not begin with
    // Or.
    if (w == "not")
      kind = LexemeKind::Not;
    else if (w == "and")
      kind = LexemeKind::And;
    else if (w == "or")
      kind = LexemeKind::Or;
    cur = Piece{kind, w};
    return;
  }
  syntax();
}

void TextSource::scan_number(Piece& cur) {
  const size_t start = p_;
  while (p_ < s_.size() && is_digit(s_[p_])) ++p_;
  bool is_float = false;
  // The point is taken only with a digit after it; in "1." it stays unread and the check after the
  // exponent rejects it.
  if (p_ + 1 < s_.size() && s_[p_] == '.' && is_digit(s_[p_ + 1])) {
    is_float = true;
    ++p_;
    while (p_ < s_.size() && is_digit(s_[p_])) ++p_;
  }
  // An exponent alone makes a Float: "2e3" needs no point, while "2e" and "2e+" fail for want of a
  // digit.
  if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
    size_t q = p_ + 1;
    if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) ++q;
    if (q >= s_.size() || !is_digit(s_[q])) syntax();
    while (q < s_.size() && is_digit(s_[q])) ++q;
    p_ = q;
    is_float = true;
  }
  // A number runs straight into a word or a point: "1x", "1.".
  if (p_ < s_.size() && (is_word_char(s_[p_]) || s_[p_] == '.')) syntax();
  std::string_view text = s_.substr(start, p_ - start);
  // Integer literals have no leading zero (0 itself excepted).
  if (!is_float && text.size() > 1 && text[0] == '0') syntax();
  cur = Piece{is_float ? LexemeKind::Float : LexemeKind::Int, text};
}

// Enters with p_ on the opening quote. The piece is the raw inside, backslashes kept; an empty
// text gives an empty view.
void TextSource::scan_quoted(Piece& cur) {
  const size_t start = ++p_;
  while (true) {
    if (p_ >= s_.size()) syntax();
    const char c = s_[p_];
    if (c == '\n' || c == '\r') syntax();
    if (c == '\'') break;
    // Steps over the escaped character too, so \' does not close the text. A line break fails even
    // when escaped.
    if (c == '\\') {
      ++p_;
      if (p_ >= s_.size() || s_[p_] == '\n' || s_[p_] == '\r') syntax();
    }
    ++p_;
  }
  cur = Piece{LexemeKind::Str, s_.substr(start, p_ - start)};
  ++p_;  // the closing quote
}

bool rendering_only(const Token& op) {
  const std::string& s = op.text();
  return s.size() == 1 && (s[0] == '[' || s[0] == '.' || s[0] == '{' || s[0] == '|');
}

void TokenSource::next(Piece& cur) {
  // The second half of a negative number goes out before another token is read.
  if (has_magnitude_) {
    cur = magnitude_;
    has_magnitude_ = false;
    return;
  }
  while (i_ < run_.size() && run_[i_].type == TokType::Newline) ++i_;
  if (i_ >= run_.size()) {
    cur = Piece{};
    return;
  }
  auto one = [&](LexemeKind kind, std::string_view text) { cur = Piece{kind, text}; };
  const Token& t = run_[i_++];
  switch (t.type) {
    case TokType::Num:
      if (!t.value.is_number()) throw Unsupported{};
      return number(cur, t.value);
    case TokType::Str:
      if (!t.value.is_str()) throw Unsupported{};
      cur =
          Piece{LexemeKind::Str, t.text(), nullptr, false, t.literal ? Form::Written : Form::Plain};
      return;
    case TokType::Id: {
      // Static because the piece keeps a pointer to it after this call returns.
      static const Value zero(int64_t(0));
      const Value* v = bound(t);
      if (!v) return number(cur, zero);
      if (v->is_str()) {
        cur = Piece{LexemeKind::Str, v->as_str(), nullptr, false, Form::Plain};
        return;
      }
      if (!v->is_number()) throw Unsupported{};
      return number(cur, *v);
    }
    case TokType::Op: {
      const std::string& op = t.text();
      if (op.size() != 1) syntax();  // $( += -= *= /=
      if (const LexemeKind kind = eval::operator_lexeme(op[0]); kind != LexemeKind::End)
        return one(kind, op);
      if (rendering_only(t)) throw Unsupported{};
      syntax();  // = : ; } ]
    }
    case TokType::CompOp: {
      const std::string& op = t.text();
      const LexemeKind kind = eval::comparison_lexeme(op);
      if (kind == LexemeKind::End) throw Unsupported{};
      return one(kind, op);
    }
    default:
      throw Unsupported{};
  }
}

// Looks ahead from i_ without moving it or throwing.
bool TokenSource::rest_supported() const {
  for (size_t i = i_; i < run_.size(); ++i) {
    const Token& t = run_[i];
    switch (t.type) {
      case TokType::Newline:
      case TokType::CompOp:
        break;
      case TokType::Num:
        if (!t.value.is_number()) return false;
        break;
      case TokType::Str:
        if (!t.value.is_str()) return false;
        break;
      case TokType::Id: {
        const Value* v = bound(t);
        // An unbound name passes, as next() reads it as zero.
        if (v && !v->is_number() && !v->is_str()) return false;
        break;
      }
      case TokType::Op:
        if (rendering_only(t)) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

const Value* TokenSource::bound(const Token& t) const {
  // Without a table every name counts as unbound.
  return vars_ ? vars_->get(t.sym) : nullptr;
}

void TokenSource::number(Piece& cur, const Value& v) {
  const LexemeKind kind = v.is_int() ? LexemeKind::Int : LexemeKind::Float;
  // The sign bit, not a comparison with zero, makes -0.0 split into a minus and a magnitude; a NaN
  // stays one piece whatever its sign.
  const bool negative =
      v.is_int() ? v.as_int().sign() < 0 : !std::isnan(v.as_dec()) && std::signbit(v.as_dec());
  if (!negative) {
    cur = Piece{kind, {}, &v};
    return;
  }
  cur = Piece{LexemeKind::Minus, "-"};
  // For -3 this call gives Minus and the next gives Int with negate set; num still points at -3,
  // so the reader must negate it.
  magnitude_ = Piece{kind, {}, &v, true};
  has_magnitude_ = true;
}

}  // namespace tarnel::exprtext
