// Table literals: {10, 20, name = "x", "key" = 3, 7 = t}.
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
    std::span<const Token> entry = eval::without_newlines(raw, scratch);
    if (entry.empty()) return fail(log_, "table invalid syntax", start_pos);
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
  TRY(const size_t end,
      scan_brackets(tokens_, idx_, kTableEntries, log_, nullptr, [&](size_t comma) -> Status {
        CHECK(add_entry(tokens_.subspan(begin, comma - begin)));
        begin = comma + 1;
        return ok_status();
      }));
  idx_ = end;  // on the "}", or past the run
  std::span<const Token> last = tokens_.subspan(begin, end - begin);
  // A comma before the closing brace adds no entry.
  bool any = false;
  for (const Token& t : last) any = any || !t.is(TokType::Newline);
  if (any) CHECK(add_entry(last));
  return table;
}

}  // namespace tarnel
