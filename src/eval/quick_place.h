// Where the value of a one-token run stands, for the short ways that read values in place.
#pragma once

#include <string>

#include "base/value.h"
#include "core/vartable.h"
#include "eval/internal.h"
#include "front/token.h"

namespace tarnel::eval {

// Where the value quick_plain gives stands when nothing needs to be made: in the token or where
// the name is bound; null for a literal with escapes, where quick_plain gives false, or for a
// token of a value without text form. Valid until the next binding. Without a table every name
// is unbound.
inline const Value* standing_place(const Token& t, const VarTable* vars) {
  switch (t.type) {
    case TokType::Num:
      return t.value.is_number() ? &t.value : nullptr;
    case TokType::Str:
      return t.value.is_str() && !literal_escapes(t) ? &t.value : nullptr;
    case TokType::Id: {
      const Value* v = vars ? vars->get(t.sym) : nullptr;
      if (!v) return &kUnboundValue;
      return v->is_number() || v->is_str() || v->is_reference() ? v : nullptr;
    }
    default:
      return nullptr;
  }
}

// standing_place, but a literal with escapes is decoded into own().
template <class Own>
const Value* quick_place(const Token& t, const VarTable* vars, Own&& own) {
  if (t.type == TokType::Str && t.value.is_str() && literal_escapes(t)) [[unlikely]] {
    Value& made = own();
    made = Value::text(decode_literal(t.text()));
    return &made;
  }
  return standing_place(t, vars);
}

}  // namespace tarnel::eval
