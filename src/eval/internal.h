// Helpers shared by the evaluator's files.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "front/token.h"

namespace tarnel::eval {

// The piece of a text value: quoted so that the expression text reads back these characters.
void append_text_value(std::string& out, std::string_view text);
// The piece of a text literal: its escapes decoded once, then written as a text value.
void append_text_literal(std::string& out, std::string_view written);
// The characters a text literal stands for.
std::string decode_literal(std::string_view written);
// The characters of a "str" token, whichever sort it holds.
inline std::string text_of(const Token& t) {
  return t.literal ? decode_literal(t.text()) : t.text();
}

// The character of a one-character "op" token; 0 for any other token.
inline char op_char(const Token& t) {
  if (t.type != TokType::Op || !t.value.is_str()) return 0;
  const std::string& s = t.text();
  return s.size() == 1 ? s[0] : 0;
}

// The kind a value without text form shows in messages: "table", "func", "builtin_func",
// "module", or an object's own name.
std::string_view kind_of(const Value& v);

// The run without its line ends: the run itself when it has none inside, else a copy in scratch.
std::span<const Token> without_newlines(std::span<const Token> run, std::vector<Token>& scratch);

// A text buffer borrowed from a per-thread pool, so that rendering allocates only while the
// pool grows.
class BufferLease {
 public:
  BufferLease();
  ~BufferLease();
  BufferLease(const BufferLease&) = delete;
  BufferLease& operator=(const BufferLease&) = delete;
  std::string& str() { return *buf_; }

 private:
  std::unique_ptr<std::string> buf_;
};

// A token list borrowed from a per-thread pool, as BufferLease for texts.
class TokensLease {
 public:
  TokensLease();
  ~TokensLease();
  TokensLease(const TokensLease&) = delete;
  TokensLease& operator=(const TokensLease&) = delete;
  std::vector<Token>& list() { return *list_; }

 private:
  std::unique_ptr<std::vector<Token>> list_;
};

}  // namespace tarnel::eval
