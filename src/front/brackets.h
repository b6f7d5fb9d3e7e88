// One walk over the brackets of a token run, for every statement and expression part that has
// to find where a bracketed stretch ends. What counts as a bracket, where the run ends and what
// each failure says differ by caller: each has its rules in the table below. Where a body
// ends is known from its source instead (front/source.h).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "base/result.h"
#include "front/token.h"

namespace tarnel {

// How a "|" counts: not at all, as a bracket that an open "|" closes, or apart from the other
// brackets, where an odd count leaves one unclosed.
enum class Bars : uint8_t { Ignored, Nested, Counted };
enum class ReportAt : uint8_t { Closing, Opening };

// The opening brackets that count, as a set of these ("$(" opens a block).
enum Opening : uint8_t { kParenthesis = 1, kSquareBracket = 2, kBrace = 4, kBlockOpener = 8 };

// In messages "{o}" stands for the opening bracket and "{c}" for the closing one; a null
// message is no failure. A closing bracket outside every other (but `closes`) is "unmatched".
struct BracketRules {
  uint8_t opening = 0;  // a set of Opening
  Bars bars = Bars::Ignored;
  bool ends_at_terminator = false;  // a line end or ";" outside every bracket ends the run
  char closes = 0;                  // the closing bracket that, outside every other, ends it
  bool parts = false;               // commas outside every bracket part the run
  const char* mismatch = nullptr;   // a closing bracket that is not the innermost one's
  ReportAt mismatch_at = ReportAt::Closing;
  const char* comma_inside = nullptr;   // at the innermost opening bracket
  const char* empty_part = nullptr;     // a comma that ends an empty part, at the comma
  const char* unclosed = nullptr;       // the run ends inside brackets, at the innermost one
  const char* missing_close = nullptr;  // the run ends without `closes`, where the caller says
};

inline constexpr const char* kDoesNotMatch =
    "closing parenthesis '{c}' does not match opening parenthesis '{o}'";
inline constexpr const char* kNeverClosed = "'{o}' never closed";

// name = value, name op= value.
inline constexpr BracketRules kAssignedValue{.opening = kParenthesis | kBrace,
                                             .ends_at_terminator = true,
                                             .mismatch = kDoesNotMatch,
                                             .unclosed = "'{o}' has never closed"};
// a, b = x, y: only parentheses count, and a comma inside them is a failure.
inline constexpr BracketRules kPackedValues{.opening = kParenthesis,
                                            .ends_at_terminator = true,
                                            .parts = true,
                                            .comma_inside = kNeverClosed};
// give x, y: calls between bars count too.
inline constexpr BracketRules kGivenValues{.opening = kParenthesis | kBrace,
                                           .bars = Bars::Nested,
                                           .ends_at_terminator = true,
                                           .parts = true,
                                           .mismatch = kNeverClosed,
                                           .mismatch_at = ReportAt::Opening,
                                           .comma_inside = kNeverClosed,
                                           .unclosed = kNeverClosed};
// [index], in a statement's chain and in an expression's access.
inline constexpr BracketRules kIndex{.opening = kParenthesis | kSquareBracket | kBrace,
                                     .closes = ']',
                                     .mismatch = kDoesNotMatch,
                                     .unclosed = kNeverClosed,
                                     .missing_close = "'[' never closed"};
// Call arguments: split at the commas outside parentheses and calls.
inline constexpr BracketRules kArguments{.opening = kParenthesis,
                                         .bars = Bars::Counted,
                                         .parts = true,
                                         .empty_part = "invalid function arguments syntax",
                                         .unclosed = kNeverClosed};
// The entries of a table literal, up to its "}"; only braces count.
inline constexpr BracketRules kTableEntries{.opening = kBrace, .closes = '}', .parts = true};

// The bracket character of an "op" token: ( ) [ ] { } | , and '$' for "$("; 0 for any other.
inline char bracket_of(const Token& t) {
  if (t.type != TokType::Op || !t.value.is_str()) return 0;
  const std::string& s = t.text();
  if (s.size() == 2) return s[0] == '$' && s[1] == '(' ? '$' : 0;
  if (s.size() != 1) return 0;
  switch (s[0]) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '|':
    case ',':
      return s[0];
    default:
      return 0;
  }
}

// Records message, its "{o}" and "{c}" filled in from the two brackets, at `at`.
Failure bracket_failure(const LogRef& log, const char* message, const Token* open,
                        const Token* close, const PosRef& at);

// A list that holds its first N items in place: most runs have few brackets and commas.
template <class T, size_t N>
class InlineList {
 public:
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const T& operator[](size_t i) const { return i < N ? inline_[i] : more_[i - N]; }
  const T& back() const { return (*this)[n_ - 1]; }
  void push_back(const T& t) {
    if (n_ < N)
      inline_[n_] = t;
    else
      more_.push_back(t);
    ++n_;
  }
  void pop_back() {
    if (n_ > N) more_.pop_back();
    --n_;
  }

 private:
  T inline_[N];
  std::vector<T> more_;
  size_t n_ = 0;
};

// The opening brackets still open, innermost last.
class OpenBrackets {
 public:
  bool empty() const { return list_.empty(); }
  const Token* top() const { return list_.back(); }
  char top_char() const { return bracket_of(*top()); }
  void push(const Token* t) { list_.push_back(t); }
  void pop() { list_.pop_back(); }

 private:
  InlineList<const Token*, 16> list_;
};

constexpr char closing_of(char open) {
  return open == '[' ? ']' : open == '{' ? '}' : open == '|' ? '|' : ')';
}

// The set a bracket character belongs to: its own for an opening one, its opening ones' for a
// closing one.
constexpr uint8_t opening_set(char c) {
  switch (c) {
    case '(':
      return kParenthesis;
    case '$':
      return kBlockOpener;
    case ')':
      return kParenthesis | kBlockOpener;
    case '[':
    case ']':
      return kSquareBracket;
    case '{':
    case '}':
      return kBrace;
    default:
      return 0;
  }
}

// No closing bracket known beforehand: every bracket is walked through.
struct WalkEvery {
  size_t operator()(size_t) const { return SIZE_MAX; }
};

// Walks run from `from` on and gives the index of the token that ends it (a terminator, the
// rules' closing bracket) or run.size(). on_part(i) is called at every comma i that parts the
// run. A failure is recorded in log; a missing closing bracket is reported at opened_at.
// skip(i), for an opening bracket at i that counts, may give where the walk goes on instead
// (its closer, already known to close it), so that nested brackets are not walked again.
template <class OnPart, class Skip = WalkEvery>
Result<size_t> scan_brackets(std::span<const Token> run, size_t from, const BracketRules& rules,
                             const LogRef& log, const PosRef& opened_at, OnPart&& on_part,
                             Skip&& skip = Skip()) {
  OpenBrackets open;
  size_t bars = 0;
  const Token* last_bar = nullptr;
  size_t part_begin = from;
  for (size_t i = from; i < run.size(); ++i) {
    const Token& t = run[i];
    if (rules.ends_at_terminator && open.empty() && t.is_terminator()) return i;
    const char c = bracket_of(t);
    switch (c) {
      case 0:
        continue;
      case '(':
      case '[':
      case '{':
      case '$':
        if (rules.opening & opening_set(c)) {
          if (const size_t to = skip(i); to != SIZE_MAX)
            i = to;
          else
            open.push(&t);
        }
        continue;
      case '|':
        if (rules.bars == Bars::Nested) {
          if (!open.empty() && open.top_char() == '|')
            open.pop();
          else
            open.push(&t);
        } else if (rules.bars == Bars::Counted) {
          ++bars;
          last_bar = &t;
        }
        continue;
      case ',':
        if (!rules.parts) continue;
        if (!open.empty() || bars % 2 == 1) {
          if (rules.comma_inside && !open.empty())
            return bracket_failure(log, rules.comma_inside, open.top(), &t, open.top()->pos);
          continue;
        }
        if (rules.empty_part && i == part_begin)
          return bracket_failure(log, rules.empty_part, nullptr, &t, t.pos);
        CHECK(on_part(i));
        part_begin = i + 1;
        continue;
      default:
        break;
    }
    // A closing bracket: it counts when one of the opening brackets that count is its own.
    if (!(rules.opening & opening_set(c))) continue;
    if (open.empty()) {
      if (c == rules.closes) return i;
      return bracket_failure(log, "unmatched '{c}'", nullptr, &t, t.pos);
    }
    if (closing_of(open.top_char()) != c)
      return bracket_failure(log, rules.mismatch, open.top(), &t,
                             rules.mismatch_at == ReportAt::Closing ? t.pos : open.top()->pos);
    open.pop();
  }
  if (rules.unclosed && !open.empty())
    return bracket_failure(log, rules.unclosed, open.top(), nullptr, open.top()->pos);
  if (rules.unclosed && bars % 2 == 1)
    return bracket_failure(log, rules.unclosed, last_bar, nullptr, last_bar->pos);
  if (rules.closes && rules.missing_close)
    return bracket_failure(log, rules.missing_close, nullptr, nullptr, opened_at);
  return run.size();
}

inline Result<size_t> scan_brackets(std::span<const Token> run, size_t from,
                                    const BracketRules& rules, const LogRef& log,
                                    const PosRef& opened_at) {
  return scan_brackets(run, from, rules, log, opened_at, [](size_t) { return ok_status(); });
}

}  // namespace tarnel
