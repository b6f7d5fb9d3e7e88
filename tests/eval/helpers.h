// Token runs for evaluator tests, written as script text and lexed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "core/display.h"
#include "core/table.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "front/lexer.h"
#include "front/token.h"

namespace tarnel::testing {

// The tokens of script text, as the lexer makes them: every token has a position record of
// its own, so a test can tell exactly which token an error was reported at.
inline std::vector<Token> lex(std::string_view src) {
  auto log = make_log();
  Result<TokenList> r = Lexer(make_text("test.trn"), src, log).make_tokens();
  if (!r.ok()) {
    ADD_FAILURE() << "cannot lex [" << src << "]: " << log->details;
    return {};
  }
  return std::move(r.value());
}

inline Token value_token(Value v) {
  return Token::of_value(std::move(v), make_ref<Position>(1, make_text("test.trn")));
}

// "num 7", "num 2.0", "str text" (display form), "table", ... or "error: message".
inline std::string summary(const Result<Token>& r, const LogRef& log) {
  if (!r.ok()) return "error: " + log->details;
  const Token& t = r.value();
  std::string out(type_name(t.type));
  if (t.value.is_number() || t.value.is_str()) out += " " + display(t.value);
  return out;
}

class EvalTest : public ::testing::Test {
 protected:
  // The value token of a whole expression, as the interpreter gets it.
  std::string eval(std::string_view src) {
    toks = lex(src);
    return summary(evaluate_run(toks, &vars, log), log);
  }
  // The expression text that as_string renders (or "<pending kind>" / "error: ...").
  std::string render(std::string_view src) {
    toks = lex(src);
    Evaluate e(toks, &vars, log);
    auto r = e.as_string();
    if (!r.ok()) return "error: " + log->details;
    if (auto* s = std::get_if<std::string>(&r.value())) return *s;
    return "<" + std::string(type_name(Token::of_value(std::get<Value>(r.value()), nullptr).type)) +
           ">";
  }
  // The index of the token the last error was recorded at; -1 when it is none of them.
  int error_at() const {
    for (size_t i = 0; i < toks.size(); ++i)
      if (toks[i].pos == log->pos) return static_cast<int>(i);
    return -1;
  }
  void set(std::string_view name, Value v) { vars.set(name, std::move(v)); }

  VarTable vars;
  LogRef log = make_log();
  std::vector<Token> toks;
};

}  // namespace tarnel::testing
