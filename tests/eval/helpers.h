// Token runs for evaluator tests, written as script text. Every token gets its own position
// record, so a test can tell exactly which token an error was reported at.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/escapes.h"
#include "base/log.h"
#include "core/display.h"
#include "core/table.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "front/token.h"

namespace tarnel::testing {

inline bool is_keyword(std::string_view w) {
  for (std::string_view k : {"if", "else", "loop", "stop", "skip", "func", "give", "load"})
    if (w == k) return true;
  return false;
}

// Splits script text into tokens the way the lexer does for the forms tests use.
inline std::vector<Token> lex(std::string_view src) {
  std::vector<Token> out;
  auto fn = make_text("test.trn");
  auto ftxt = make_text(src);
  long line = 1;
  size_t i = 0;
  auto pos = [&] { return std::make_shared<Position>(line, fn, ftxt); };
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  auto is_word = [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || is_digit(c);
  };
  while (i < src.size()) {
    char c = src[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '\n') {
      out.emplace_back(TokType::Newline, Value::text("\\n"), pos());
      ++line;
      ++i;
    } else if (c == '"' || c == '\'') {
      // The written form: escapes stay, an unknown escape gets its backslash doubled.
      std::string written;
      auto p = pos();
      ++i;
      while (i < src.size() && src[i] != c) {
        if (src[i] == '\\' && i + 1 < src.size()) {
          char e = src[i + 1];
          written += '\\';
          if (!unescaped(e)) written += '\\';
          written += e;
          i += 2;
          continue;
        }
        if (src[i] == '\n') ++line;
        written += src[i++];
      }
      ++i;
      out.emplace_back(TokType::Str, Value::text(written), p, true);
    } else if (is_digit(c)) {
      size_t b = i;
      while (i < src.size() && (is_digit(src[i]) || src[i] == '.')) ++i;
      std::string_view n = src.substr(b, i - b);
      if (n.find('.') == std::string_view::npos)
        out.emplace_back(TokType::Num, Value(*Integer::parse(n)), pos());
      else
        out.emplace_back(TokType::Num, Value(std::stod(std::string(n))), pos());
    } else if (is_word(c)) {
      size_t b = i;
      while (i < src.size() && is_word(src[i])) ++i;
      std::string w(src.substr(b, i - b));
      out.emplace_back(is_keyword(w) ? TokType::Key : TokType::Id, Value::text(w), pos());
    } else {
      std::string_view two = src.substr(i, 2);
      std::string op;
      TokType type = TokType::Op;
      for (std::string_view t : {"==", "!=", ">=", "<=", "||", "&&"})
        if (two == t) op = t, type = TokType::CompOp;
      for (std::string_view t : {"$(", "+=", "-=", "*=", "/="})
        if (two == t) op = t;
      if (op.empty()) {
        op = std::string(1, c);
        if (c == '<' || c == '>' || c == '!') type = TokType::CompOp;
      }
      out.emplace_back(type, Value::text(op), pos());
      i += op.size();
    }
  }
  return out;
}

inline Token value_token(Value v) {
  return Token::of_value(std::move(v),
                         std::make_shared<Position>(1, make_text("test.trn"), make_text("")));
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
  LogRef log = std::make_shared<Log>();
  std::vector<Token> toks;
};

}  // namespace tarnel::testing
