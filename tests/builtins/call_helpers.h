// Calls built-ins the way the dispatcher does, with hand-made argument tokens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/builtin.h"
#include "core/table.h"
#include "core/vartable.h"
#include "front/token.h"
#include "support/builtin_value.h"

namespace tarnel::testing {

// Each argument sits on its own line, so an error's line tells which position it took.
inline PosRef at_line(long ln) {
  return std::make_shared<Position>(ln, make_text("test.trn"), make_text(""));
}
constexpr long kCallLine = 100;

inline Token num(int64_t v, long ln) { return Token(TokType::Num, Value(v), at_line(ln)); }
inline Token num(const Integer& v, long ln) { return Token(TokType::Num, Value(v), at_line(ln)); }
inline Token dec(double v, long ln) { return Token(TokType::Num, Value(v), at_line(ln)); }
inline Token str(std::string_view s, long ln) {
  return Token(TokType::Str, Value::text(std::string(s)), at_line(ln));
}
inline Token tab(TableRef t, long ln) {
  return Token(TokType::Table, Value(std::move(t)), at_line(ln));
}

struct Called {
  bool ok = false;
  Token token;          // when ok
  std::string message;  // when not ok
  long line = 0;        // line of the error's position, or of the result token's
};

inline Called call(std::string_view module, std::string_view name, std::vector<Token> args,
                   VarTable* vartable = nullptr) {
  BuiltInFunction fn = *test::builtin(module, name);
  auto log = std::make_shared<Log>();
  PosRef pos = at_line(kCallLine);
  VarTable scratch;
  Result<Token> r = fn.execute(args, log, pos, vartable ? vartable : &scratch);
  Called c;
  c.ok = r.ok();
  if (r.ok()) {
    c.token = r.value();
    c.line = c.token.pos ? c.token.pos->ln : 0;
  } else {
    c.message = r.error()->details;
    c.line = r.error()->pos ? r.error()->pos->ln : 0;
  }
  return c;
}

// An expected refusal: the message and the line of its position.
struct Refusal {
  std::string message;
  long line;
};

inline void expect_refusal(const Called& c, const Refusal& want, const std::string& what) {
  ASSERT_FALSE(c.ok) << what << " succeeded";
  EXPECT_EQ(c.message, want.message) << what;
  EXPECT_EQ(c.line, want.line) << what;
}

inline TableRef table_of(std::initializer_list<Value> values) {
  auto t = make_table();
  for (const Value& v : values) t->add(v);
  return t;
}

}  // namespace tarnel::testing
