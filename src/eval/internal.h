// Helpers shared by the evaluator's files.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/lease.h"
#include "base/value.h"
#include "core/vartable.h"
#include "front/token.h"

namespace tarnel {
class VarTable;
}

namespace tarnel::eval {

// The piece of a text value: quoted so that the expression text reads back these characters.
void append_text_value(std::string& out, std::string_view text);
// The piece of a text literal: its escapes decoded once, then written as a text value.
void append_text_literal(std::string& out, std::string_view written);
// The characters a text literal stands for.
std::string decode_literal(std::string_view written);
// Whether a "str" token is a literal whose written text holds an escape. Most literals are a
// few characters, looked at where they stand rather than by a search call.
inline bool literal_escapes(const Token& t) {
  if (!t.literal) return false;
  const std::string& w = t.text();
  if (w.size() > 16) return w.find('\\') != std::string::npos;
  for (char c : w)
    if (c == '\\') return true;
  return false;
}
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

// The value token of a run of one token whose value needs no expression text: the same token
// that rendering and evaluating it would give; nullopt for any other run.
std::optional<Token> quick_value(std::span<const Token> run, VarTable* vartable);
// What an unbound name reads as.
inline const Value kUnboundValue(int64_t(0));
// The commonest of those runs, in line: for a number, or a name bound to a number or a table
// (or to nothing, which reads as 0), the value of the token quick_value gives, and its type in
// type; null for any other token.
inline const Value* common_value(const Token& t, const VarTable* vartable, TokType& type) {
  if (t.type == TokType::Num) {
    type = TokType::Num;
    return t.value.is_number() ? &t.value : nullptr;
  }
  if (t.type != TokType::Id) return nullptr;
  const Value* v = vartable ? vartable->get(t.sym) : nullptr;
  if (!v) v = &kUnboundValue;
  if (v->is_number())
    type = TokType::Num;
  else if (v->is_table())
    type = TokType::Table;
  else
    return nullptr;
  return v;
}
// The value alone of that token, into out; false where quick_value gives nullopt.
bool quick_plain(const Token& t, VarTable* vartable, Value& out);
// quick_value's token of a run of one token, appended to out; false where it gives nullopt.
bool quick_token(const Token& t, VarTable* vartable, std::vector<Token>& out);

// The run without its line ends: the run itself when it has none inside, else a copy in scratch.
std::span<const Token> without_newlines(std::span<const Token> run, std::vector<Token>& scratch);

// Text buffers for rendering, and token lists for pieces and arguments.
using BufferLease = Lease<std::string, size_t(1) << 20>;
using TokensLease = Lease<std::vector<Token>, 4096>;

}  // namespace tarnel::eval

namespace tarnel::eval {

// Where the brackets of a token array close, and where its calls and line ends lie, found in
// one pass. A run nested in another views the same array, so a run nested n deep is looked
// through once, not n times. Positions are indexes into the array.
class Brackets {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Runs shorter than this are scanned as they are: the pass would cost more than it saves.
  // Tests move it to compare both ways.
  static inline thread_local size_t worth_it = 64;

  explicit Brackets(std::span<const Token> tokens);

  // Whether run lies within the array.
  bool covers(std::span<const Token> run) const {
    return run.data() >= base_ && run.data() + run.size() <= base_ + size_;
  }
  size_t index_of(const Token* t) const { return static_cast<size_t>(t - base_); }
  // The closer of the "(", "[" or "{" at i when every bracket between is closed by its own
  // kind; kNone otherwise (a scan from i then meets a failure, or the end).
  uint32_t close_of(size_t i) const { return close_[i]; }
  // The "}" that counting braces from the "{" at i reaches; kNone when none does.
  uint32_t brace_close_of(size_t i) const { return brace_close_[i]; }
  // Whether a "|", or a line end, lies in [from, to).
  bool bar_in(size_t from, size_t to) const { return next_bar_[from] < to; }
  bool newline_in(size_t from, size_t to) const { return next_newline_[from] < to; }

 private:
  const Token* base_;
  size_t size_;
  std::vector<uint32_t> close_, brace_close_, next_bar_, next_newline_;
};

}  // namespace tarnel::eval
