#include "eval/exprtext.h"

#include <charconv>
#include <limits>
#include <new>

#include "base/escapes.h"
#include "base/limits.h"
#include "eval/exprtext_sources.h"
#include "eval/exprtext_values.h"

namespace tarnel::exprtext {

namespace {

// The grammar of the expression text over the pieces of either source. A part that is not
// live (the right side of a decided or, a call group's arguments, anything after a failure)
// is read but not computed.
template <class Source>
class TextGrammar {
 public:
  explicit TextGrammar(Source& source) : src_(source) {}

  Outcome run() {
    Outcome out;
    try {
      next();
      XValue v = top();
      if (failures_.failed()) {
        out.kind = Outcome::Kind::Failure;
        out.description = failures_.take();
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

  // ---- nesting and failures ----

  void enter() {
    if (++depth_ > kMaxExpressionNesting) throw NestingAbort{};
  }
  void leave() { --depth_; }

  bool on(bool live) const { return live && !failures_.failed(); }
  XValue fail(std::string d) { return failures_.fail(std::move(d)); }

  // ---- grammar ----

  XValue top() {
    if (cur_.kind == PieceKind::End) syntax();
    XValue first = expr(true);
    if (cur_.kind == PieceKind::End) return first;
    if (cur_.kind != PieceKind::Comma) syntax();
    return items(std::move(first), PieceKind::End, true);
  }

  // The rest of a sequence after its first item, up to the closing piece (not consumed).
  XValue items(XValue first, PieceKind close, bool live) {
    auto seq = std::make_shared<Sequence>();
    if (on(live)) seq->push_back(std::move(first));
    while (cur_.kind == PieceKind::Comma) {
      next();
      if (cur_.kind == close) break;
      XValue v = expr(live);
      if (on(live)) seq->push_back(std::move(v));
      if (cur_.kind != PieceKind::Comma && cur_.kind != close) syntax();
    }
    if (cur_.kind != close) syntax();
    if (!on(live)) return XValue();
    return XValue(SequenceRef(std::move(seq)));
  }

  XValue expr(bool live) {
    XValue v = conj(live);
    while (cur_.kind == PieceKind::Or) {
      next();
      const bool right = on(live) && !truthy(v);
      XValue r = conj(right);
      if (right) v = std::move(r);
    }
    return v;
  }

  XValue conj(bool live) {
    XValue v = negation(live);
    while (cur_.kind == PieceKind::And) {
      next();
      const bool right = on(live) && truthy(v);
      XValue r = negation(right);
      if (right) v = std::move(r);
    }
    return v;
  }

  XValue negation(bool live) {
    if (cur_.kind != PieceKind::Not) return comparison(live);
    enter();
    next();
    XValue v = negation(live);
    leave();
    if (!on(live)) return XValue();
    return XValue(!truthy(v));
  }

  static bool comparison_op(PieceKind k) { return k >= PieceKind::Eq && k <= PieceKind::Ge; }

  XValue comparison(bool live) {
    XValue left = sum(live);
    if (!comparison_op(cur_.kind)) return left;
    bool result = true;
    bool going = on(live);
    while (comparison_op(cur_.kind)) {
      const PieceKind op = cur_.kind;
      const std::string_view op_text = cur_.text;
      next();
      XValue right = sum(going);
      if (on(going)) {
        bool holds = false;
        if (!compare(op, op_text, left, right, holds, failures_)) going = false;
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
    while (cur_.kind == PieceKind::Plus || cur_.kind == PieceKind::Minus) {
      const PieceKind op = cur_.kind;
      next();
      XValue r = term(live);
      if (on(live))
        v = op == PieceKind::Plus ? add(std::move(v), r, failures_) : subtract(v, r, failures_);
    }
    return v;
  }

  XValue term(bool live) {
    XValue v = factor(live);
    while (cur_.kind == PieceKind::Star || cur_.kind == PieceKind::Slash) {
      const PieceKind op = cur_.kind;
      next();
      XValue r = factor(live);
      if (on(live)) v = op == PieceKind::Star ? multiply(v, r, failures_) : divide(v, r, failures_);
    }
    return v;
  }

  XValue factor(bool live) {
    if (cur_.kind != PieceKind::Plus && cur_.kind != PieceKind::Minus) return postfix(live);
    const PieceKind op = cur_.kind;
    enter();
    next();
    XValue v = factor(live);
    leave();
    if (!on(live)) return XValue();
    return unary(op, v, failures_);
  }

  XValue postfix(bool live) {
    XValue v = primary(live);
    while (cur_.kind == PieceKind::LParen) {
      // A call group: its arguments are computed, then the call fails.
      enter();
      next();
      if (cur_.kind != PieceKind::RParen) {
        XValue a = expr(live);
        if (cur_.kind == PieceKind::Comma) items(std::move(a), PieceKind::RParen, false);
        if (cur_.kind != PieceKind::RParen) syntax();
      }
      next();
      leave();
      if (on(live)) fail(std::string("'") + kind_name(v.kind()) + "' object is not callable");
    }
    return v;
  }

  XValue primary(bool live) {
    switch (cur_.kind) {
      case PieceKind::Int: {
        const Piece t = cur_;
        next();
        if (!on(live)) return XValue();
        if (!t.num) return XValue(*Integer::parse(t.text));
        return XValue(t.negate ? -t.num->as_int() : t.num->as_int());
      }
      case PieceKind::Float: {
        const Piece t = cur_;
        next();
        if (!on(live)) return XValue();
        if (!t.num) return XValue(parse_float(t.text));
        return XValue(t.negate ? -t.num->as_dec() : t.num->as_dec());
      }
      case PieceKind::Str: {
        // Quoted texts that follow each other join into one.
        std::string s;
        while (cur_.kind == PieceKind::Str) {
          if (on(live)) {
            if (cur_.form == Form::Written)
              append_unescaped(s, cur_.text);
            else
              s += cur_.text;
          }
          next();
        }
        if (!on(live)) return XValue();
        return XValue(std::move(s));
      }
      case PieceKind::LParen:
        return parenthesized(live);
      case PieceKind::Word: {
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
    if (cur_.kind == PieceKind::RParen) {
      if (on(live)) v = XValue(std::make_shared<const Sequence>());
    } else {
      v = expr(live);
      if (cur_.kind == PieceKind::Comma) v = items(std::move(v), PieceKind::RParen, live);
      if (cur_.kind != PieceKind::RParen) syntax();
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

  Source& src_;
  Piece cur_;
  int depth_ = 0;
  Failures failures_;
};

}  // namespace

Outcome evaluate(std::string_view text) {
  TextSource source(text);
  return TextGrammar<TextSource>(source).run();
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
    Outcome out = TextGrammar<TokenSource>(source).run();
    // Stopped early (syntax, nesting): what the rendering would say of the rest comes first.
    if (!source.rest_supported()) return std::nullopt;
    return out;
  } catch (const Unsupported&) {
    return std::nullopt;
  }
}

}  // namespace tarnel::exprtext
