// The two sources of the expression text's pieces: a written text, and a token run read as the
// text its rendering would write. The grammar reads either the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "eval/lexemes.h"
#include "front/token.h"

namespace tarnel {
class VarTable;
}

namespace tarnel::exprtext {

// Thrown out of the grammar: the text is not one expression, or nests deeper than we allow.
struct SyntaxAbort {};
struct NestingAbort {};
// The run holds a token that only the rendering can handle.
struct Unsupported {};

[[noreturn]] inline void syntax() { throw SyntaxAbort{}; }

using eval::LexemeKind;

// How the characters of a Str piece are written: with their escapes, or as they are.
enum class Form : uint8_t { Written, Plain };

struct Piece {
  LexemeKind kind = LexemeKind::End;
  std::string_view text;  // digits, word, operator, or the raw contents of a quoted text
  // From a token run: the number itself (its magnitude when negate), and how a text is written.
  const Value* num = nullptr;
  bool negate = false;
  Form form = Form::Written;
  uint32_t slot = 0;  // Slot: which one
};

// The pieces of an expression text.
class TextSource {
 public:
  explicit TextSource(std::string_view text) : s_(text) {}
  void next(Piece& cur);

 private:
  void scan_number(Piece& cur);
  void scan_quoted(Piece& cur);

  std::string_view s_;
  size_t p_ = 0;
};

// The operators that open an access, a table literal or a call.
bool rendering_only(const Token& op);

// The pieces of a token run, without writing them as text: each token gives the pieces that
// its rendering would, so the grammar sees the same sequence either way.
class TokenSource {
 public:
  TokenSource(std::span<const Token> run, const VarTable* vars) : run_(run), vars_(vars) {}

  void next(Piece& cur);
  // Whether every token not yet reached is one this source can give pieces for.
  bool rest_supported() const;

 private:
  const Value* bound(const Token& t) const;
  // A number is written as its text form: a negative one as a minus and its magnitude.
  void number(Piece& cur, const Value& v);

  std::span<const Token> run_;
  const VarTable* vars_;
  size_t i_ = 0;
  Piece magnitude_;
  bool has_magnitude_ = false;
};

}  // namespace tarnel::exprtext
