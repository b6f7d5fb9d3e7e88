// Tokens: lexical tokens and, at run time, values travelling with the position of their origin.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/position.h"
#include "base/symbol.h"
#include "base/value.h"

namespace tarnel {

enum class TokType : uint8_t {
  Num,
  Str,
  Id,
  Key,
  Op,
  CompOp,
  Newline,
  Table,
  Func,
  BuiltinFunc,
  Module,
  Object,
};

// The type names scripts and messages see ("num", "builtin_func", ...).
std::string_view type_name(TokType t);

struct Token {
  Token() = default;
  // The value and the position are made in place from what is given for them.
  template <class V, class P>
  Token(TokType type, V&& value, P&& pos, bool literal = false)
      : value(std::forward<V>(value)), type(type), literal(literal), pos(std::forward<P>(pos)) {
    if (type == TokType::Id) sym = symbol_of(this->value);
  }
  // An "id" token of the name.
  Token(const Symbol* name, PosRef pos)
      : value(name->text), type(TokType::Id), sym(name), pos(std::move(pos)) {}

  // A value token for a plain value: "num", "str", "table", ...; a text is a text value.
  static Token of_value(Value v, PosRef pos);
  // A "num" token; n is an integer or a decimal, or a Value holding one.
  template <class V, class P>
  static Token number(V&& n, P&& pos) {
    return Token(TokType::Num, std::forward<V>(n), std::forward<P>(pos));
  }
  // A "str" token holding a text value (no literal).
  template <class P>
  static Token str(Text s, P&& pos) {
    return Token(TokType::Str, std::move(s), std::forward<P>(pos));
  }
  template <class P>
  static Token str(std::string s, P&& pos) {
    return Token(TokType::Str, make_text(std::move(s)), std::forward<P>(pos));
  }
  // A "table" token.
  template <class P>
  static Token table(TableRef t, P&& pos) {
    return Token(TokType::Table, std::move(t), std::forward<P>(pos));
  }

  bool istypes(std::initializer_list<TokType> types) const {
    for (TokType t : types)
      if (t == type) return true;
    return false;
  }
  bool is(TokType t) const { return type == t; }
  // A lexical token of type t whose text is v (id, key, op, comp_op, newline).
  bool is(TokType t, std::string_view v) const {
    return type == t && value.is_str() && value.as_str() == v;
  }
  bool matches(std::initializer_list<TokType> types, std::string_view v) const;
  bool matches(std::initializer_list<TokType> types,
               std::initializer_list<std::string_view> alternatives) const;
  // An "op" ";" or a "newline": the end of a statement.
  bool is_terminator() const { return is(TokType::Newline) || is(TokType::Op, ";"); }
  // The token's text (only for tokens holding a text).
  const std::string& text() const { return value.as_str(); }

  // The type and the flag sit in the room the value leaves after its last member: a script
  // holds several tokens per line, each a word smaller for it.
  [[no_unique_address]] Value value;
  TokType type = TokType::Num;
  // For "str": true while it holds a text literal in its written form (escapes undecoded),
  // false for a text value made at run time.
  bool literal = false;
  // For "id": the name's symbol, whose text value holds.
  SymbolRef sym;
  PosRef pos;

 private:
  static const Symbol* symbol_of(const Value& name);
};

using TokenList = std::vector<Token>;

// "type: value", with str values in single quotes.
std::string display(const Token& t);

}  // namespace tarnel
