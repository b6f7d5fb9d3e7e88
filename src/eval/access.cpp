// Access chains after a table: t[key], t.member, and the characters of a text they reach.
#include <string>

#include "base/failures.h"
#include "base/utf8.h"
#include "core/objects.h"
#include "core/table.h"
#include "eval/evaluate.h"
#include "eval/internal.h"
#include "front/brackets.h"

namespace tarnel {

namespace {

// The character of a text at a code point index, counted from the end when negative.
Token character_at(const Token& text, const Token& index) {
  if (!index.value.is_int()) {
    std::string kind = index.value.is_dec() ? "float" : std::string(type_name(index.type));
    throw HostFailure("string indices must be integers, not '" + kind + "'");
  }
  const std::string& s = text.text();
  const int64_t n = static_cast<int64_t>(count_code_points(s));
  const Integer& i = index.value.as_int();
  if (!i.fits_int64() || i.small() < -n || i.small() >= n)
    throw HostFailure("string index out of range");
  const int64_t want = i.small() < 0 ? i.small() + n : i.small();
  const size_t at = code_point_offset(s, static_cast<size_t>(want));
  return Token::str(s.substr(at, utf8_length_at(s, at)), text.pos);
}

}  // namespace

Result<Token> Evaluate::make_table_access(const TableRef& table) {
  std::vector<Access> accesses;
  PosRef opener;

  // Read the whole chain first: every index is evaluated before any access is applied.
  for (;;) {
    const Token* t = tok();
    opener = t->pos;
    const bool dot = t->is(TokType::Op, ".");
    advance();
    if (dot) {
      const Token* name = tok();
      if (!name) return fail(log_, "expected identifier", opener);
      if (name->type != TokType::Id) return fail(log_, "expected identifier", name->pos);
      accesses.push_back(Access{name, Token()});
    } else {
      const size_t begin = idx_;
      const eval::Brackets* b = brackets();
      const uint32_t close = b ? b->close_of(at(*b, begin - 1)) : eval::Brackets::kNone;
      if (close != eval::Brackets::kNone && close < at(*b, tokens_.size())) {
        idx_ = begin + (close - at(*b, begin));  // well nested up to it: the scan's own end
      } else {
        TRY(idx_, scan_brackets(tokens_, idx_, kIndex, log_, opener));
      }
      TRY(Token index, evaluate_nested(tokens_.subspan(begin, idx_ - begin), opener));
      accesses.push_back(Access{nullptr, std::move(index)});
    }
    // The chain goes on only when the very next item opens another access.
    if (idx_ + 1 < tokens_.size() && tokens_[idx_ + 1].matches({TokType::Op}, {"[", "."})) {
      advance();
      continue;
    }
    break;
  }

  return apply_accesses(table, accesses, opener);
}

Result<Token> Evaluate::apply_accesses(const TableRef& table, std::span<const Access> accesses,
                                       const PosRef& opener) {
  // Apply the accesses; every failure is reported at the opener of the last one.
  Value current(table);
  Token text;  // the current value when it is a number or a text
  for (const Access& a : accesses) {
    const PosRef& at = a.name ? a.name->pos : a.index.pos;
    const Value* found = nullptr;
    switch (current.kind()) {
      case Value::Kind::Table:
        found = a.name ? current.as_table()->getMethod(a.name->text())
                       : current.as_table()->get(a.index.value);
        break;
      case Value::Kind::Func:
        return fail(log_, "func is not subscriptable", opener);
      case Value::Kind::Builtin:
        return fail(log_, "builtin_func is not subscriptable", opener);
      case Value::Kind::Module:
        return fail(log_, "module is not subscriptable", opener);
      case Value::Kind::Object:
        return fail(log_, current.as_object()->name + " is not subscriptable", opener);
      default:
        if (text.type != TokType::Str) return fail(log_, "num is not subscriptable", opener);
        text = character_at(
            text, a.name ? Token::str(a.name->value.as_text_ref(), a.name->pos) : a.index);
        continue;
    }
    if (!found) {
      current = Value();
      text = Token::number(0, at);
    } else if (found->is_reference()) {
      Value next = *found;  // found lives inside current
      current = std::move(next);
    } else {
      current = Value();
      text = Token::of_value(*found, at);
    }
  }
  if (current.is_none()) return text;
  return Token::of_value(std::move(current), opener);
}

}  // namespace tarnel
