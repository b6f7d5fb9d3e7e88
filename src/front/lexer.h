// Turns one source text into tokens in a single pass; stops at the first lexical error.
#pragma once

#include <string_view>

#include "base/log.h"
#include "base/result.h"
#include "base/utf8.h"
#include "base/value.h"
#include "front/token.h"

namespace tarnel {

// The one shared text of an operator or punctuation mark the lexer makes ("+", "[", "$(", ...),
// for tokens made at run time; op must be one of them.
const Text& operator_text(std::string_view op);

class Lexer {
 public:
  // ln is the line of the text's first character (tonum lexes from its argument's line).
  Lexer(Text fn, std::string_view text, LogRef log, long ln = 1);

  // The tokens, each carrying the line on which it begins; or the first lexical error,
  // recorded at the line on which the offending token or character begins.
  Result<TokenList> make_tokens();

 private:
  CodePoint peek(size_t at) const;
  PosRef position(long ln);
  Failure error(std::string message, long ln);

  Status make_string(TokenList& out);
  Status make_number(TokenList& out);
  void make_identifier(TokenList& out);
  Status make_comp_op(TokenList& out);

  PositionTable positions_;
  Text ftxt_;              // the lexer's own copy of the text
  std::string_view text_;  // views ftxt_
  LogRef log_;
  long start_ln_;
  size_t idx_ = 0;
  long ln_ = 1;  // a line end belongs to the line it ends
};

}  // namespace tarnel
