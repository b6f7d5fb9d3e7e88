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
  auto table = std::make_shared<Table>();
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

  int braces = 0;
  size_t begin = idx_;
  for (const Token* t = tok(); t; advance(), t = tok()) {
    if (t->type != TokType::Op) continue;
    const std::string& op = t->text();
    if (op == "}") {
      if (braces == 0) break;
      --braces;
    } else if (op == "{") {
      const eval::Brackets* b = brackets();  // anew: a call in an entry gives it up
      if (!b) {
        ++braces;
        continue;
      }
      // Over the nested literal at once: counting braces through it would reach its end.
      const uint32_t close = b->brace_close_of(at(*b, idx_));
      const bool inside = close != eval::Brackets::kNone && close < at(*b, tokens_.size());
      idx_ = inside ? idx_ + (close - at(*b, idx_)) : tokens_.size() - 1;
    } else if (op == "," && braces == 0) {
      CHECK(add_entry(tokens_.subspan(begin, idx_ - begin)));
      begin = idx_ + 1;
    }
  }
  const size_t end = tok() ? idx_ : tokens_.size();
  std::span<const Token> last = tokens_.subspan(begin, end - begin);
  // A comma before the closing brace adds no entry.
  if (solid(last, 0)) CHECK(add_entry(last));
  return table;
}

}  // namespace tarnel
