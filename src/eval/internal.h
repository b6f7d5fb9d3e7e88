// Helpers shared by the evaluator's files.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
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
// The value alone of that token, into out; false where quick_value gives nullopt.
bool quick_plain(const Token& t, VarTable* vartable, Value& out);
// quick_value's token of a run of one token, appended to out; false where it gives nullopt.
bool quick_token(const Token& t, VarTable* vartable, std::vector<Token>& out);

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
      pooled_bytes_ -= bytes(*item_);
    }
  }
  ~Lease() {
    // The pool keeps at most kPoolBytes besides what is on loan: a deep recursion hands back
    // as many as it had levels, and keeping them all would hold its peak for the rest of the
    // run.
    const size_t b = bytes(*item_);
    if (item_->capacity() > kKeep || pooled_bytes_ + b > kPoolBytes) return;
    item_->clear();
    pool_.push_back(std::move(item_));
    pooled_bytes_ += b;
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  T& get() { return *item_; }
  const T& get() const { return *item_; }

 private:
  static constexpr size_t kPoolBytes = size_t(4) << 20;
  static size_t bytes(const T& t) { return t.capacity() * sizeof(typename T::value_type); }

  static inline thread_local std::vector<std::unique_ptr<T>> pool_;
  static inline thread_local size_t pooled_bytes_ = 0;
  std::unique_ptr<T> item_;
};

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
