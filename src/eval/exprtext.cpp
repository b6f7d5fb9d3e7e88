#include "eval/exprtext.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>

#include "base/limits.h"
#include "base/value.h"
#include "core/vartable.h"
#include "eval/internal.h"
#include "front/token.h"

namespace tarnel::exprtext {

namespace {

using Kind = XValue::Kind;

// Thrown out of the parser: the text is not one expression, or nests deeper than we allow.
struct SyntaxAbort {};
struct NestingAbort {};

enum class T : uint8_t {
  End,
  Int,
  Float,
  Str,
  Word,
  Not,
  And,
  Or,
  Plus,
  Minus,
  Star,
  Slash,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Comma,
  LParen,
  RParen,
};

// How the characters of a Str piece are written.
enum class Form : uint8_t { Escaped, Literal, Plain };

struct Tok {
  T t = T::End;
  std::string_view text;  // digits, word, operator, or the raw contents of a quoted text
  // From a token run: the number itself (its magnitude when negate), and how a text is written.
  const Value* num = nullptr;
  bool negate = false;
  Form form = Form::Escaped;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || is_digit(c);
}

bool numeric(const XValue& v) { return v.kind() <= Kind::Float; }
bool int_like(const XValue& v) { return v.kind() == Kind::Bool || v.kind() == Kind::Int; }
bool sequence(const XValue& v) { return v.kind() == Kind::Str || v.kind() == Kind::Tuple; }

Integer int_of(const XValue& v) {
  if (v.kind() == Kind::Bool) return Integer(int64_t(v.as_bool() ? 1 : 0));
  return v.as_int();
}

size_t bit_length(const Integer& i) {
  if (!i.is_small()) return mpz_sizeinbase(i.big().get_mpz_t(), 2);
  int64_t v = i.small();
  uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  return mag == 0 ? 0 : size_t(64 - __builtin_clzll(mag));
}

// Found by argument-dependent lookup only; the parser's own compare would hide it.
int compare_ints(const Integer& a, const Integer& b) { return compare(a, b); }

const char* kOutOfMemory = "out of memory";

[[noreturn]] void syntax() { throw SyntaxAbort{}; }

// The pieces of an expression text.
class TextSource {
 public:
  explicit TextSource(std::string_view text) : s_(text) {}

  void next(Tok& cur_) {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
    if (p_ >= s_.size()) {
      cur_ = Tok{T::End, {}};
      return;
    }
    const char c = s_[p_];
    const size_t start = p_;
    auto one = [&](T t, size_t len) {
      p_ += len;
      cur_ = Tok{t, s_.substr(start, len)};
    };
    const char d = p_ + 1 < s_.size() ? s_[p_ + 1] : '\0';
    switch (c) {
      case '+':
        return one(T::Plus, 1);
      case '-':
        return one(T::Minus, 1);
      case '*':
        return one(T::Star, 1);
      case '/':
        return one(T::Slash, 1);
      case ',':
        return one(T::Comma, 1);
      case '(':
        return one(T::LParen, 1);
      case ')':
        return one(T::RParen, 1);
      case '=':
        if (d == '=') return one(T::Eq, 2);
        syntax();
      case '!':
        if (d == '=') return one(T::Ne, 2);
        syntax();
      case '<':
        if (d == '=') return one(T::Le, 2);
        return one(T::Lt, 1);
      case '>':
        if (d == '=') return one(T::Ge, 2);
        return one(T::Gt, 1);
      case '\'':
        return scan_quoted(cur_);
      default:
        break;
    }
    if (is_digit(c)) return scan_number(cur_);
    if (is_word_char(c)) {
      while (p_ < s_.size() && is_word_char(s_[p_])) ++p_;
      std::string_view w = s_.substr(start, p_ - start);
      T t = T::Word;
      if (w == "not")
        t = T::Not;
      else if (w == "and")
        t = T::And;
      else if (w == "or")
        t = T::Or;
      cur_ = Tok{t, w};
      return;
    }
    syntax();
  }

  void scan_number(Tok& cur_) {
    const size_t start = p_;
    while (p_ < s_.size() && is_digit(s_[p_])) ++p_;
    bool is_float = false;
    if (p_ + 1 < s_.size() && s_[p_] == '.' && is_digit(s_[p_ + 1])) {
      is_float = true;
      ++p_;
      while (p_ < s_.size() && is_digit(s_[p_])) ++p_;
    }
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
    cur_ = Tok{is_float ? T::Float : T::Int, text};
  }

  void scan_quoted(Tok& cur_) {
    const size_t start = ++p_;
    while (true) {
      if (p_ >= s_.size()) syntax();
      const char c = s_[p_];
      if (c == '\n' || c == '\r') syntax();
      if (c == '\'') break;
      if (c == '\\') {
        ++p_;
        if (p_ >= s_.size() || s_[p_] == '\n' || s_[p_] == '\r') syntax();
      }
      ++p_;
    }
    cur_ = Tok{T::Str, s_.substr(start, p_ - start)};
    ++p_;  // the closing quote
  }

 private:
  std::string_view s_;
  size_t p_ = 0;
};

// The run holds a token that only the rendering can handle.
struct Unsupported {};

// The operators that open an access, a table literal or a call.
bool rendering_only(const Token& op) {
  const std::string& s = op.text();
  return s.size() == 1 && (s[0] == '[' || s[0] == '.' || s[0] == '{' || s[0] == '|');
}

// The pieces of a token run, without writing them as text: each token gives the pieces that
// its rendering would, so the parser sees the same sequence either way.
class TokenSource {
 public:
  TokenSource(std::span<const Token> run, const VarTable* vars) : run_(run), vars_(vars) {}

  void next(Tok& cur) {
    if (has_magnitude_) {
      cur = magnitude_;
      has_magnitude_ = false;
      return;
    }
    while (i_ < run_.size() && run_[i_].type == TokType::Newline) ++i_;
    if (i_ >= run_.size()) {
      cur = Tok{};
      return;
    }
    const Token& t = run_[i_++];
    switch (t.type) {
      case TokType::Num:
        if (!t.value.is_number()) throw Unsupported{};
        return number(cur, t.value);
      case TokType::Str:
        if (!t.value.is_str()) throw Unsupported{};
        cur = Tok{T::Str, t.text(), nullptr, false, t.literal ? Form::Literal : Form::Plain};
        return;
      case TokType::Id: {
        const Value* v = bound(t);
        if (!v) return number(cur, zero());
        if (v->is_str()) {
          cur = Tok{T::Str, v->as_str(), nullptr, false, Form::Plain};
          return;
        }
        if (!v->is_number()) throw Unsupported{};
        return number(cur, *v);
      }
      case TokType::Op: {
        const std::string& op = t.text();
        if (op.size() != 1) syntax();  // $( += -= *= /=
        switch (op[0]) {
          case '+':
            return one(cur, T::Plus, op);
          case '-':
            return one(cur, T::Minus, op);
          case '*':
            return one(cur, T::Star, op);
          case '/':
            return one(cur, T::Slash, op);
          case ',':
            return one(cur, T::Comma, op);
          case '(':
            return one(cur, T::LParen, op);
          case ')':
            return one(cur, T::RParen, op);
          case '[':
          case '.':
          case '{':
          case '|':
            throw Unsupported{};
          default:
            syntax();  // = : ; } ]
        }
      }
      case TokType::CompOp: {
        const std::string& op = t.text();
        const char a = op.empty() ? 0 : op[0];
        if (op.size() == 1) {
          if (a == '<') return one(cur, T::Lt, op);
          if (a == '>') return one(cur, T::Gt, op);
          if (a == '!') return one(cur, T::Not, op);
        } else if (op.size() == 2) {
          const char b = op[1];
          if (a == '|' && b == '|') return one(cur, T::Or, op);
          if (a == '&' && b == '&') return one(cur, T::And, op);
          if (b == '=') {
            if (a == '=') return one(cur, T::Eq, op);
            if (a == '!') return one(cur, T::Ne, op);
            if (a == '<') return one(cur, T::Le, op);
            if (a == '>') return one(cur, T::Ge, op);
          }
        }
        throw Unsupported{};
      }
      default:
        throw Unsupported{};
    }
  }

  // Whether every token not yet reached is one this source can give pieces for.
  bool rest_supported() const {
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

 private:
  static const Value& zero() {
    static const Value z(int64_t(0));
    return z;
  }
  const Value* bound(const Token& t) const { return vars_ ? vars_->get(t.text()) : nullptr; }

  static void one(Tok& cur, T t, std::string_view text) { cur = Tok{t, text}; }

  // A number is written as its text form: a negative one as a minus and its magnitude.
  void number(Tok& cur, const Value& v) {
    const T kind = v.is_int() ? T::Int : T::Float;
    const bool negative =
        v.is_int() ? v.as_int().sign() < 0 : !std::isnan(v.as_dec()) && std::signbit(v.as_dec());
    if (!negative) {
      cur = Tok{kind, {}, &v};
      return;
    }
    cur = Tok{T::Minus, "-"};
    magnitude_ = Tok{kind, {}, &v, true};
    has_magnitude_ = true;
  }

  std::span<const Token> run_;
  const VarTable* vars_;
  size_t i_ = 0;
  Tok magnitude_;
  bool has_magnitude_ = false;
};

template <class Source>
class Parser {
 public:
  explicit Parser(Source& source) : src_(source) {}

  Outcome run() {
    Outcome out;
    try {
      next();
      XValue v = top();
      if (failed_) {
        out.kind = Outcome::Kind::Failure;
        out.description = std::move(description_);
      } else {
        out.kind = Outcome::Kind::Value;
        out.value = std::move(v);
      }
    } catch (const SyntaxAbort&) {
      out.kind = Outcome::Kind::Syntax;
    } catch (const NestingAbort&) {
      out.kind = Outcome::Kind::Failure;
      out.description = "expression nested too deeply";
    } catch (const std::bad_alloc&) {
      out.kind = Outcome::Kind::Failure;
      out.description = kOutOfMemory;
    }
    return out;
  }

 private:
  void next() { src_.next(cur_); }

  static void decode_into(std::string& out, std::string_view raw) {
    size_t i = 0;
    while (i < raw.size()) {
      size_t j = raw.find('\\', i);
      if (j == std::string_view::npos) j = raw.size();
      out.append(raw.data() + i, j - i);
      if (j >= raw.size()) break;
      const char e = raw[j + 1];  // the scanner saw to it that one follows
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case '\'':
          out += '\'';
          break;
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        default:  // not one of ours: both characters stand
          out += '\\';
          out += e;
      }
      i = j + 2;
    }
  }

  // ---- nesting and failures ----

  void enter() {
    if (++depth_ > kMaxExpressionNesting) throw NestingAbort{};
  }
  void leave() { --depth_; }

  bool on(bool live) const { return live && !failed_; }
  XValue fail(std::string d) {
    if (!failed_) {
      failed_ = true;
      description_ = std::move(d);
    }
    return XValue();
  }

  // ---- grammar ----

  XValue top() {
    if (cur_.t == T::End) syntax();
    XValue first = expr(true);
    if (cur_.t == T::End) return first;
    if (cur_.t != T::Comma) syntax();
    return items(std::move(first), T::End, true);
  }

  // The rest of a sequence after its first item, up to the closing token (not consumed).
  XValue items(XValue first, T close, bool live) {
    auto seq = std::make_shared<Sequence>();
    if (on(live)) seq->push_back(std::move(first));
    while (cur_.t == T::Comma) {
      next();
      if (cur_.t == close) break;
      XValue v = expr(live);
      if (on(live)) seq->push_back(std::move(v));
      if (cur_.t != T::Comma && cur_.t != close) syntax();
    }
    if (cur_.t != close) syntax();
    if (!on(live)) return XValue();
    return XValue(SequenceRef(std::move(seq)));
  }

  XValue expr(bool live) {
    XValue v = conj(live);
    while (cur_.t == T::Or) {
      next();
      const bool right = on(live) && !truthy(v);
      XValue r = conj(right);
      if (right) v = std::move(r);
    }
    return v;
  }

  XValue conj(bool live) {
    XValue v = negation(live);
    while (cur_.t == T::And) {
      next();
      const bool right = on(live) && truthy(v);
      XValue r = negation(right);
      if (right) v = std::move(r);
    }
    return v;
  }

  XValue negation(bool live) {
    if (cur_.t != T::Not) return comparison(live);
    enter();
    next();
    XValue v = negation(live);
    leave();
    if (!on(live)) return XValue();
    return XValue(!truthy(v));
  }

  static bool comparison_op(T t) { return t >= T::Eq && t <= T::Ge; }

  XValue comparison(bool live) {
    XValue left = sum(live);
    if (!comparison_op(cur_.t)) return left;
    bool result = true;
    bool going = on(live);
    while (comparison_op(cur_.t)) {
      const T op = cur_.t;
      const std::string_view op_text = cur_.text;
      next();
      XValue right = sum(going);
      if (on(going)) {
        bool holds = false;
        if (!compare(op, op_text, left, right, holds)) going = false;
        if (!holds) {
          result = false;
          going = false;
        }
        left = std::move(right);
      }
    }
    if (!on(live)) return XValue();
    return XValue(result);
  }

  XValue sum(bool live) {
    XValue v = term(live);
    while (cur_.t == T::Plus || cur_.t == T::Minus) {
      const T op = cur_.t;
      next();
      XValue r = term(live);
      if (on(live)) v = op == T::Plus ? add(std::move(v), r) : subtract(v, r);
    }
    return v;
  }

  XValue term(bool live) {
    XValue v = factor(live);
    while (cur_.t == T::Star || cur_.t == T::Slash) {
      const T op = cur_.t;
      next();
      XValue r = factor(live);
      if (on(live)) v = op == T::Star ? multiply(v, r) : divide(v, r);
    }
    return v;
  }

  XValue factor(bool live) {
    if (cur_.t != T::Plus && cur_.t != T::Minus) return postfix(live);
    const T op = cur_.t;
    enter();
    next();
    XValue v = factor(live);
    leave();
    if (!on(live)) return XValue();
    return unary(op, v);
  }

  XValue postfix(bool live) {
    XValue v = primary(live);
    while (cur_.t == T::LParen) {
      // A call group: its arguments are computed, then the call fails.
      enter();
      next();
      if (cur_.t != T::RParen) {
        XValue a = expr(live);
        if (cur_.t == T::Comma) items(std::move(a), T::RParen, false);
        if (cur_.t != T::RParen) syntax();
      }
      next();
      leave();
      if (on(live)) fail(std::string("'") + kind_name(v.kind()) + "' object is not callable");
    }
    return v;
  }

  XValue primary(bool live) {
    switch (cur_.t) {
      case T::Int: {
        const Tok t = cur_;
        next();
        if (!on(live)) return XValue();
        if (!t.num) return XValue(*Integer::parse(t.text));
        return XValue(t.negate ? -t.num->as_int() : t.num->as_int());
      }
      case T::Float: {
        const Tok t = cur_;
        next();
        if (!on(live)) return XValue();
        if (!t.num) return XValue(parse_float(t.text));
        return XValue(t.negate ? -t.num->as_dec() : t.num->as_dec());
      }
      case T::Str: {
        // Quoted texts that follow each other join into one.
        std::string s;
        while (cur_.t == T::Str) {
          if (on(live)) {
            switch (cur_.form) {
              case Form::Escaped:
                decode_into(s, cur_.text);
                break;
              case Form::Literal:
                s += eval::decode_literal(cur_.text);
                break;
              case Form::Plain:
                s += cur_.text;
                break;
            }
          }
          next();
        }
        if (!on(live)) return XValue();
        return XValue(std::move(s));
      }
      case T::LParen:
        return parenthesized(live);
      case T::Word: {
        std::string_view w = cur_.text;
        next();
        if (!on(live)) return XValue();
        if (w == "inf") return XValue(std::numeric_limits<double>::infinity());
        if (w == "nan") return XValue(std::numeric_limits<double>::quiet_NaN());
        return fail("name '" + std::string(w) + "' is not defined");
      }
      default:
        syntax();
    }
  }

  XValue parenthesized(bool live) {
    enter();
    next();
    XValue v;
    if (cur_.t == T::RParen) {
      if (on(live)) v = XValue(std::make_shared<const Sequence>());
    } else {
      v = expr(live);
      if (cur_.t == T::Comma) v = items(std::move(v), T::RParen, live);
      if (cur_.t != T::RParen) syntax();
    }
    next();
    leave();
    return v;
  }

  static double parse_float(std::string_view text) {
    double d = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), d);
    if (res.ec == std::errc::result_out_of_range) {
      // Too large or too small for a double: the rounding goes to inf or 0.
      size_t e = text.find_first_of("eE");
      bool negative_exponent =
          e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
      return negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return d;
  }

  // ---- operations ----

  // Turns a number into a decimal; false (and the failure recorded) when it is too large.
  bool to_float(const XValue& v, double& out) {
    switch (v.kind()) {
      case Kind::Float:
        out = v.as_float();
        return true;
      case Kind::Bool:
        out = v.as_bool() ? 1.0 : 0.0;
        return true;
      default: {
        auto d = v.as_int().to_double();
        if (!d) {
          fail("int too large to convert to float");
          return false;
        }
        out = *d;
        return true;
      }
    }
  }

  XValue unsupported(const char* op, const XValue& a, const XValue& b) {
    return fail(std::string("unsupported operand type(s) for ") + op + ": '" + kind_name(a.kind()) +
                "' and '" + kind_name(b.kind()) + "'");
  }

  XValue add(XValue a, const XValue& b) {
    if (numeric(a) && numeric(b)) {
      if (a.kind() == Kind::Float || b.kind() == Kind::Float) {
        double x, y;
        if (!to_float(a, x) || !to_float(b, y)) return XValue();
        return XValue(x + y);
      }
      if (a.kind() == Kind::Int && b.kind() == Kind::Int) return XValue(a.as_int() + b.as_int());
      return XValue(int_of(a) + int_of(b));
    }
    if (a.kind() == Kind::Str) {
      if (b.kind() != Kind::Str)
        return fail(std::string("can only concatenate str (not \"") + kind_name(b.kind()) +
                    "\") to str");
      if (a.as_str().size() + b.as_str().size() > kMaxValueBytes) return fail(kOutOfMemory);
      a.as_str() += b.as_str();
      return a;
    }
    if (a.kind() == Kind::Tuple) {
      if (b.kind() != Kind::Tuple)
        return fail(std::string("can only concatenate tuple (not \"") + kind_name(b.kind()) +
                    "\") to tuple");
      const Sequence& x = a.as_tuple();
      const Sequence& y = b.as_tuple();
      if ((x.size() + y.size()) > kMaxValueBytes / sizeof(XValue)) return fail(kOutOfMemory);
      auto seq = std::make_shared<Sequence>();
      seq->reserve(x.size() + y.size());
      seq->insert(seq->end(), x.begin(), x.end());
      seq->insert(seq->end(), y.begin(), y.end());
      return XValue(SequenceRef(std::move(seq)));
    }
    return unsupported("+", a, b);
  }

  XValue subtract(const XValue& a, const XValue& b) {
    if (!numeric(a) || !numeric(b)) return unsupported("-", a, b);
    if (a.kind() == Kind::Float || b.kind() == Kind::Float) {
      double x, y;
      if (!to_float(a, x) || !to_float(b, y)) return XValue();
      return XValue(x - y);
    }
    if (a.kind() == Kind::Int && b.kind() == Kind::Int) return XValue(a.as_int() - b.as_int());
    return XValue(int_of(a) - int_of(b));
  }

  XValue repeat(const XValue& seq, const XValue& count) {
    Integer n = int_of(count);
    if (!n.fits_int64()) return fail("cannot fit 'int' into an index-sized integer");
    const int64_t times = n.small();
    if (seq.kind() == Kind::Str) {
      const std::string& s = seq.as_str();
      if (times <= 0 || s.empty()) return XValue(std::string());
      if (s.size() > kMaxValueBytes / uint64_t(times)) return fail(kOutOfMemory);
      std::string out;
      out.reserve(s.size() * size_t(times));
      for (int64_t i = 0; i < times; ++i) out += s;
      return XValue(std::move(out));
    }
    const Sequence& t = seq.as_tuple();
    auto out = std::make_shared<Sequence>();
    if (times > 0 && !t.empty()) {
      if (t.size() > kMaxValueBytes / sizeof(XValue) / uint64_t(times)) return fail(kOutOfMemory);
      out->reserve(t.size() * size_t(times));
      for (int64_t i = 0; i < times; ++i) out->insert(out->end(), t.begin(), t.end());
    }
    return XValue(SequenceRef(std::move(out)));
  }

  XValue multiply(const XValue& a, const XValue& b) {
    if (numeric(a) && numeric(b)) {
      if (a.kind() == Kind::Float || b.kind() == Kind::Float) {
        double x, y;
        if (!to_float(a, x) || !to_float(b, y)) return XValue();
        return XValue(x * y);
      }
      Integer x = int_of(a), y = int_of(b);
      if (bit_length(x) + bit_length(y) > kMaxIntegerBits) return fail(kOutOfMemory);
      return XValue(x * y);
    }
    const XValue& seq = sequence(a) ? a : b;
    const XValue& other = sequence(a) ? b : a;
    if (!int_like(other))
      return fail(std::string("can't multiply sequence by non-int of type '") +
                  kind_name(other.kind()) + "'");
    return repeat(seq, other);
  }

  XValue divide(const XValue& a, const XValue& b) {
    if (!numeric(a) || !numeric(b)) return unsupported("/", a, b);
    if (a.kind() == Kind::Float || b.kind() == Kind::Float) {
      double x, y;
      if (!to_float(a, x) || !to_float(b, y)) return XValue();
      if (y == 0) return fail("float division by zero");
      return XValue(x / y);
    }
    Integer x = int_of(a), y = int_of(b);
    if (y.is_zero()) return fail("division by zero");
    auto q = Integer::true_divide(x, y);
    if (!q) return fail("integer division result too large for a float");
    return XValue(*q);
  }

  XValue unary(T op, const XValue& v) {
    const char* sign = op == T::Minus ? "-" : "+";
    switch (v.kind()) {
      case Kind::Bool: {
        int64_t i = v.as_bool() ? 1 : 0;
        return XValue(Integer(op == T::Minus ? -i : i));
      }
      case Kind::Int:
        return op == T::Minus ? XValue(-v.as_int()) : v;
      case Kind::Float:
        return XValue(op == T::Minus ? -v.as_float() : v.as_float());
      default:
        return fail(std::string("bad operand type for unary ") + sign + ": '" +
                    kind_name(v.kind()) + "'");
    }
  }

  static bool equal(const XValue& a, const XValue& b) {
    if (numeric(a) && numeric(b)) {
      if (a.kind() == Kind::Float && b.kind() == Kind::Float) return a.as_float() == b.as_float();
      if (a.kind() == Kind::Float) return int_of(b).compare_double(a.as_float()) == 0;
      if (b.kind() == Kind::Float) return int_of(a).compare_double(b.as_float()) == 0;
      return int_of(a) == int_of(b);
    }
    if (a.kind() != b.kind()) return false;
    if (a.kind() == Kind::Str) return a.as_str() == b.as_str();
    const Sequence& x = a.as_tuple();
    const Sequence& y = b.as_tuple();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (!equal(x[i], y[i])) return false;
    return true;
  }

  static bool holds(T op, int c) {
    switch (op) {
      case T::Lt:
        return c < 0;
      case T::Gt:
        return c > 0;
      case T::Le:
        return c <= 0;
      default:
        return c >= 0;
    }
  }

  // Applies one comparison; false (and the failure recorded) when the kinds have no order.
  bool compare(T op, std::string_view op_text, const XValue& a, const XValue& b, bool& out) {
    if (op == T::Eq || op == T::Ne) {
      out = equal(a, b) == (op == T::Eq);
      return true;
    }
    if (numeric(a) && numeric(b)) {
      std::optional<int> c;
      if (a.kind() == Kind::Float && b.kind() == Kind::Float) {
        double x = a.as_float(), y = b.as_float();
        if (!std::isnan(x) && !std::isnan(y)) c = (x > y) - (x < y);
      } else if (a.kind() == Kind::Float) {
        auto r = int_of(b).compare_double(a.as_float());
        if (r) c = -*r;
      } else if (b.kind() == Kind::Float) {
        c = int_of(a).compare_double(b.as_float());
      } else {
        c = compare_ints(int_of(a), int_of(b));
      }
      out = c && holds(op, *c);  // any order with nan is false
      return true;
    }
    if (a.kind() == Kind::Str && b.kind() == Kind::Str) {
      int c = a.as_str().compare(b.as_str());
      out = holds(op, (c > 0) - (c < 0));
      return true;
    }
    if (a.kind() == Kind::Tuple && b.kind() == Kind::Tuple) {
      const Sequence& x = a.as_tuple();
      const Sequence& y = b.as_tuple();
      const size_t n = std::min(x.size(), y.size());
      for (size_t i = 0; i < n; ++i)
        if (!equal(x[i], y[i])) return compare(op, op_text, x[i], y[i], out);
      out = holds(op, (x.size() > y.size()) - (x.size() < y.size()));
      return true;
    }
    fail("'" + std::string(op_text) + "' not supported between instances of '" +
         kind_name(a.kind()) + "' and '" + kind_name(b.kind()) + "'");
    return false;
  }

  Source& src_;
  Tok cur_;
  int depth_ = 0;
  bool failed_ = false;
  std::string description_;
};

}  // namespace

const char* kind_name(XValue::Kind k) {
  switch (k) {
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Float:
      return "float";
    case Kind::Str:
      return "str";
    case Kind::Tuple:
      return "tuple";
  }
  return "?";
}

bool truthy(const XValue& v) {
  switch (v.kind()) {
    case Kind::Bool:
      return v.as_bool();
    case Kind::Int:
      return !v.as_int().is_zero();
    case Kind::Float:
      return v.as_float() != 0;  // nan is true
    case Kind::Str:
      return !v.as_str().empty();
    case Kind::Tuple:
      return !v.as_tuple().empty();
  }
  return false;
}

Outcome evaluate(std::string_view text) {
  TextSource source(text);
  return Parser<TextSource>(source).run();
}

std::optional<Outcome> evaluate_tokens(std::span<const Token> run, const VarTable* vars) {
  // Calls, accesses and literals are common: turn them away before anything is thrown.
  for (const Token& t : run) {
    switch (t.type) {
      case TokType::Num:
      case TokType::Str:
      case TokType::Id:
      case TokType::CompOp:
      case TokType::Newline:
        break;
      case TokType::Op:
        if (rendering_only(t)) return std::nullopt;
        break;
      default:
        return std::nullopt;
    }
  }
  TokenSource source(run, vars);
  try {
    Outcome out = Parser<TokenSource>(source).run();
    // Stopped early (syntax, nesting): what the rendering would say of the rest comes first.
    if (!source.rest_supported()) return std::nullopt;
    return out;
  } catch (const Unsupported&) {
    return std::nullopt;
  }
}

}  // namespace tarnel::exprtext
