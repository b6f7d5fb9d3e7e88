// Table literals: {10, 20, name = "x", "key" = 3, 7 = t}.
#include "base/limits.h"
#include "core/table.h"
#include "eval/evaluate.h"
#include "eval/internal.h"
#include "front/brackets.h"

namespace tarnel {

Result<TableRef> Evaluate::make_table() {
  const PosRef start_pos = tok()->pos;
  advance();
  auto table = make_shared_ref<Table>();
  std::vector<Token> scratch;

  // Each entry is evaluated as soon as its end is found: collecting can neither fail nor have
  // effects, so this is the order in which collecting all first would evaluate them.
  auto add_entry = [&](std::span<const Token> raw) -> Status {
    const Token* first = solid(raw, 0);
    if (!first) return fail(log_, "table invalid syntax", start_pos);
    if (depth_ >= kMaxExpressionNesting) {
      // As the value's run would fail, without first copying a line that may hold millions.
      const Token* second = solid(raw, 1);
      const bool keyed = second && second->is(TokType::Op, "=");
      const Token* value_first = keyed ? solid(raw, 2) : first;
      return fail(log_, "expression nested too deeply",
                  value_first ? value_first->pos : second->pos);
    }
    const eval::Brackets* b = brackets();
    const bool plain =
        b && b->covers(raw) &&
        !b->newline_in(b->index_of(raw.data()), b->index_of(raw.data()) + raw.size());
    std::span<const Token> entry = plain ? raw : eval::without_newlines(raw, scratch);
    const bool keyed = entry.size() >= 2 && entry[1].is(TokType::Op, "=");
    std::span<const Token> value_run = keyed ? entry.subspan(2) : entry;
    const PosRef& fallback = keyed ? entry[1].pos : start_pos;
    TRY(Token value, evaluate_nested(value_run, fallback));
    if (!keyed) {
      table->set(Value(int64_t(table->table.size())), std::move(value.value));
      return ok_status();
    }
    const Token& key = entry[0];
    switch (key.type) {
      case TokType::Str:
        // Decoded, so that t["a\n"] finds the entry that {"a\n" = 1} made.
        table->set(Value::text(eval::text_of(key)), std::move(value.value));
        break;
      case TokType::Num:
        table->set(key.value, std::move(value.value));
        break;
      case TokType::Id:
        table->setMethod(key.value.as_text_ref(), std::move(value.value));
        break;
      default:
        return fail(log_, "expected str, num or identifier", start_pos);
    }
    return ok_status();
  };

  size_t begin = idx_;
  // Over a nested literal at once, where the whole array's brackets are known: counting braces
  // through it would reach its end for every level of nesting.
  auto over_nested = [&](size_t i) -> size_t {
    const eval::Brackets* b = brackets();  // anew: a call in an entry gives it up
    if (!b) return SIZE_MAX;
    const uint32_t close = b->brace_close_of(at(*b, i));
    const bool inside = close != eval::Brackets::kNone && close < at(*b, tokens_.size());
    return inside ? i + (close - at(*b, i)) : tokens_.size() - 1;
  };
  TRY(const size_t end, scan_brackets(
                            tokens_, idx_, kTableEntries, log_, nullptr,
                            [&](size_t comma) -> Status {
                              CHECK(add_entry(tokens_.subspan(begin, comma - begin)));
                              begin = comma + 1;
                              return ok_status();
                            },
                            over_nested));
  idx_ = end;  // on the "}", or past the run
  std::span<const Token> last = tokens_.subspan(begin, end - begin);
  // A comma before the closing brace adds no entry.
  if (solid(last, 0)) CHECK(add_entry(last));
  return table;
}

}  // namespace tarnel
