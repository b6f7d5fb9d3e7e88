// print, input, type, error, tostr, tonum, len, encode, id, copy.
#include "builtins/values.h"

#include <functional>
#include <unordered_map>

#include "base/failures.h"
#include "base/limits.h"
#include "base/utf8.h"
#include "builtins/deepcopy.h"
#include "core/bytes.h"
#include "core/display.h"
#include "core/function.h"
#include "core/objects.h"
#include "core/runtime.h"
#include "core/table.h"
#include "front/lexer.h"

namespace tarnel {

namespace {}  // namespace

// These built-ins work on one argument each and place their result at that argument's position, or
// at the call's position when it has none. Wrong operands are reported through the log as ordinary
// failures, while conditions outside the language, such as the end of input, are thrown as
// HostFailure. The length operation also has a form on bare values, which has to agree with the
// token form.
TARNEL_BUILTIN(execute_print) {
  const Value& v = args[0].value;
  if (v.is_str()) {
    runtime().write_out(v.as_str());
  } else {
    runtime().write_out(display(v));
  }
  runtime().write_out("\n");
  return Token::number(0, args[0].pos ? args[0].pos : pos);
}

TARNEL_BUILTIN(execute_input) {
  runtime().write_out(display(args[0].value));
  // Flushed so that the prompt is visible before the read waits for a line.
  runtime().flush_out();
  std::string line;
  if (!runtime().read_line(line)) throw HostFailure("end of standard input while reading a line");
  return Token::str(std::move(line), args[0].pos ? args[0].pos : pos);
}

TARNEL_BUILTIN(execute_type) {
  // Made once, on the first call, and indexed by the type's number. This needs the types to run
  // without gaps from 0 to Object, with Object the last.
  static const std::vector<Text> names = [] {
    std::vector<Text> all;
    for (int t = 0; t <= static_cast<int>(TokType::Object); ++t)
      all.push_back(make_text(type_name(static_cast<TokType>(t))));
    return all;
  }();
  const Token& arg = args[0];
  return Token::str(names[static_cast<size_t>(arg.type)], arg.pos ? arg.pos : pos);
}

TARNEL_BUILTIN(execute_error) {
  return fail(log, display(args[0].value), args[0].pos ? args[0].pos : pos);
}

TARNEL_BUILTIN(execute_tostr) {
  const Token& arg = args[0];
  // A text is returned as it stands, without passing through display.
  if (arg.value.is_str()) return Token::str(arg.value.as_text_ref(), arg.pos ? arg.pos : pos);
  return Token::str(display(arg.value), arg.pos ? arg.pos : pos);
}

TARNEL_BUILTIN(execute_tonum) {
  const Token& arg = args[0];
  const PosRef& at = arg.pos ? arg.pos : pos;
  if (arg.is(TokType::Num)) return arg;
  if (!arg.is(TokType::Str))
    return fail(log, "function tonum argument must be string or number", at);
  // The language's own lexer reads the text, so number literals follow the same rules as in
  // source. Its errors are returned as they are, placed at the line of the argument.
  TRY(TokenList tokens, Lexer(at->fn(), arg.value.as_str(), log, at->ln).make_tokens());
  if (tokens.empty()) throw HostFailure("tonum was given a text without any token");
  if (!tokens.front().is(TokType::Num)) return fail(log, "invalid literal for function tonum", at);
  return std::move(tokens.front());
}

TARNEL_BUILTIN(execute_len) {
  const Token& arg = args[0];
  const PosRef& at = arg.pos ? arg.pos : pos;
  // Counts code points, not bytes: "é" as one code point takes two bytes in UTF-8 and has length
  // 1.
  if (arg.is(TokType::Str))
    return Token::number(int64_t(count_code_points(arg.value.as_str())), at);
  if (arg.is(TokType::Table)) return Token::number(int64_t(arg.value.as_table()->table.size()), at);
  return fail(log, "operand type for len must be a string or table", at);
}

// On false, out is untouched and the caller goes the token way, where execute_len reports the
// error.
bool len_value(std::span<const Value* const> args, Value& out) {
  const Value& v = *args[0];
  if (v.is_str()) {
    out = Value(int64_t(count_code_points(v.as_str())));
    return true;
  }
  if (!v.is_table()) return false;
  out = Value(int64_t(v.as_table()->table.size()));
  return true;
}

// Must accept exactly the types len_value does, since a true here promises that it will succeed.
bool len_counts(std::span<const Value* const> args) {
  return args[0]->is_str() || args[0]->is_table();
}

TARNEL_BUILTIN(execute_encode) {
  const Token& arg = args[0];
  const PosRef& at = arg.pos ? arg.pos : pos;
  if (!arg.is(TokType::Str)) return fail(log, "operand type for encode must be a string", at);
  auto bytes = std::make_shared<Bytes>();
  bytes->data = arg.value.as_str();  // texts are held as UTF-8 already
  return bytes_token(std::move(bytes), at);
}

TARNEL_BUILTIN(execute_id) {
  const Token& arg = args[0];
  const PosRef& at = arg.pos ? arg.pos : pos;
  const Value& v = arg.value;
  int64_t id;
  if (v.is_str()) {
    // The address of the text object is the id, so equal texts held in separate objects get
    // different ids.
    id = static_cast<int64_t>(reinterpret_cast<uintptr_t>(v.as_text_ref().get()));
  } else if (v.is_number()) {
    // Numbers have no identity of their own: equal numbers give equal numbers.
    id = static_cast<int64_t>(std::hash<std::string>()(format_number(v)) >> 1);
  } else {
    id = static_cast<int64_t>(reinterpret_cast<uintptr_t>(v.identity()));
  }
  // Folds negative ids into the range from 0 up: -1 becomes 0 and -5 becomes 4. Adding 1 before
  // negating keeps the smallest int64_t from overflowing, as plain negation would.
  return Token::number(id < 0 ? -(id + 1) : id, at);
}

TARNEL_BUILTIN(execute_copy) {
  const Token& arg = args[0];
  // The copy keeps the argument's token type, so only the value is made anew.
  return Token(arg.type, deep_copy(arg.value), arg.pos ? arg.pos : pos);
}

}  // namespace tarnel
