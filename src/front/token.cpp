/*
 * Ties tokens to the values they carry: of_value chooses a token type from the kind of a run-time
 * value, and type_name gives the word that display prints for it. The matches overloads compare
 * type first and text second, which is how the parser tells statement forms apart. They and
 * display ask is_str before reading a text, because a token may also hold a number or a table.
 */
#include "front/token.h"

namespace tarnel {

std::string_view type_name(TokType t) {
  switch (t) {
    case TokType::Num:
      return "num";
    case TokType::Str:
      return "str";
    case TokType::Id:
      return "id";
    case TokType::Key:
      return "key";
    case TokType::Op:
      return "op";
    case TokType::CompOp:
      return "comp_op";
    case TokType::Newline:
      return "newline";
    case TokType::Table:
      return "table";
    case TokType::Func:
      return "func";
    case TokType::BuiltinFunc:
      return "builtin_func";
    case TokType::Module:
      return "module";
    case TokType::Object:
      return "object";
  }
  return "?";
}

// Null when an "id" token is built from a value that is not a text, so sym may be null even for
// that type.
const Symbol* Token::symbol_of(const Value& name) {
  return name.is_str() ? intern(name.as_str()) : nullptr;
}

Token Token::of_value(Value v, PosRef pos) {
  TokType t = TokType::Num;
  switch (v.kind()) {
    case Value::Kind::Int:
    case Value::Kind::Dec:
      t = TokType::Num;
      break;
    case Value::Kind::Str:
      t = TokType::Str;
      break;
    case Value::Kind::Table:
      t = TokType::Table;
      break;
    case Value::Kind::Func:
      t = TokType::Func;
      break;
    case Value::Kind::Builtin:
      t = TokType::BuiltinFunc;
      break;
    case Value::Kind::Module:
      t = TokType::Module;
      break;
    case Value::Kind::Object:
      t = TokType::Object;
      break;
    // These kinds have no token type of their own and share "num", so a "num" token does not prove
    // that its value is a number.
    case Value::Kind::None:
    case Value::Kind::Method:
      t = TokType::Num;
      break;
  }
  // The kind is read above, before v is moved from; false marks a text as a run-time value, not a
  // written literal.
  return Token(t, std::move(v), std::move(pos), false);
}

bool Token::matches(std::initializer_list<TokType> types, std::string_view v) const {
  return istypes(types) && value.is_str() && value.as_str() == v;
}

bool Token::matches(std::initializer_list<TokType> types,
                    std::initializer_list<std::string_view> alternatives) const {
  if (!istypes(types) || !value.is_str()) return false;
  for (std::string_view a : alternatives)
    if (value.as_str() == a) return true;
  return false;
}

std::string display(const Token& t) {
  std::string out(type_name(t.type));
  // A "str" token reads str: 'abc', or str: '' when its value is not a text.
  if (t.type == TokType::Str) return out + ": '" + (t.value.is_str() ? t.value.as_str() : "") + "'";
  // Lexical tokens hold numbers or texts; a value token of another kind shows its type.
  if (t.value.is_number()) return out + ": " + format_number(t.value);
  if (t.value.is_str()) return out + ": " + t.value.as_str();
  return out;
}

}  // namespace tarnel
