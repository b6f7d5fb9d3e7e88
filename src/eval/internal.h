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

// A T borrowed from a per-thread pool of emptied ones, so that a hot path allocates only while
// the pool grows. One that grew past kKeep is not kept alive for the rest of the program.
template <class T, size_t kKeep>
class Lease {
 public:
  Lease() {
    if (pool_.empty()) {
      item_ = std::make_unique<T>();
    } else {
      item_ = std::move(pool_.back());
      pool_.pop_back();
    }
  }
  ~Lease() {
    if (item_->capacity() > kKeep) return;
    item_->clear();
    pool_.push_back(std::move(item_));
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  T& get() { return *item_; }

 private:
  static inline thread_local std::vector<std::unique_ptr<T>> pool_;
  std::unique_ptr<T> item_;
};

// Text buffers for rendering, and token lists for pieces and arguments.
using BufferLease = Lease<std::string, size_t(1) << 20>;
using TokensLease = Lease<std::vector<Token>, 4096>;

}  // namespace tarnel::eval
