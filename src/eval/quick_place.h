// Where the value of a one-token run stands, for the short ways that read values in place.
#pragma once

#include <string>

#include "base/value.h"
#include "core/vartable.h"
#include "eval/internal.h"
#include "front/token.h"

namespace tarnel::eval {

// Where the value quick_plain gives stands: in the token, where the name is bound, or made in
// own() (a literal with escapes); null where quick_plain gives false, or for a token of a value
// without text form. Valid until the next binding. Without a table every name is unbound.
template <class Own>
const Value* quick_place(const Token& t, const VarTable* vars, Own&& own) {
  switch (t.type) {
    case TokType::Num:
      return t.value.is_number() ? &t.value : nullptr;
    case TokType::Str: {
      if (!t.value.is_str()) return nullptr;
      if (!literal_escapes(t)) return &t.value;
      Value& made = own();
      made = Value::text(decode_literal(t.text()));
      return &made;
    }
    case TokType::Id: {
      const Value* v = vars ? vars->get(t.sym) : nullptr;
      if (!v) return &kUnboundValue;
      return v->is_number() || v->is_str() || v->is_reference() ? v : nullptr;
    }
    default:
      return nullptr;
  }
}

}  // namespace tarnel::eval
