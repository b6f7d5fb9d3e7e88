// Calling built-ins the way the dispatcher does, with hand-made argument tokens whose
// positions tell where an error was reported.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/failures.h"
#include "base/integer.h"
#include "base/log.h"
#include "base/position.h"
#include "base/result.h"
#include "core/builtin.h"
#include "core/table.h"
#include "core/vartable.h"
#include "driver/modules.h"
#include "front/token.h"

namespace tarnel::test {

// The built-in `name` of `module` ("" for the core built-ins), found the way a load or the
// driver finds it.
inline BuiltinRef builtin(std::string_view module, std::string_view name) {
  return make_shared_ref<BuiltInFunction>(
      make_text(name), module.empty() ? nullptr : make_text(module), find_builtin(module, name));
}

// A line of test.trn, in a context of its own named "main" (the dispatcher renames an
// argument's context after the member it calls).
inline PosRef at(long line) {
  auto p = make_ref<Position>(line, make_text("test.trn"));
  p->set_context(make_ref<Context>(make_text("main")));
  return p;
}

// The call stands on this line, apart from every argument's.
constexpr long kCallLine = 100;

inline Token num(int64_t v, long line = 1) { return Token(TokType::Num, Value(v), at(line)); }
inline Token num(const Integer& v, long line = 1) {
  return Token(TokType::Num, Value(v), at(line));
}
inline Token dec(double v, long line = 1) { return Token(TokType::Num, Value(v), at(line)); }
inline Token str(std::string v, long line = 1) {
  return Token(TokType::Str, Value::text(std::move(v)), at(line));
}
inline Token tab(TableRef t, long line = 1) {
  return Token(TokType::Table, Value(std::move(t)), at(line));
}

inline TableRef table_of(std::initializer_list<Value> values) {
  auto t = make_table();
  for (const Value& v : values) t->add(v);
  return t;
}

struct Called {
  Result<Token> result;
  LogRef log;  // the log the call was given
  PosRef pos;  // the call's own position

  bool ok() const { return result.ok(); }
  // The value token of a call that succeeded.
  const Token& token() const {
    static const Token none;
    if (ok()) return result.value();
    ADD_FAILURE() << "the call failed: " << log->details;
    return none;
  }
  const std::string& message() const { return log->details; }
  // The line of the error's position, or of the value token's.
  long line() const {
    const PosRef& p = ok() ? result.value().pos : log->pos;
    return p ? p->ln : 0;
  }
};

// module.name(args...) through the dispatcher, called at kCallLine with a fresh log; a call
// without a variable table gets an empty one.
inline Called call(std::string_view module, std::string_view name, std::vector<Token> args,
                   VarTable* vartable = nullptr, LogRef log = make_log()) {
  PosRef pos = at(kCallLine);
  VarTable scratch;
  BuiltInFunction fn = *builtin(module, name);
  Result<Token> r = fn.execute(args, log, pos, vartable ? vartable : &scratch);
  return Called{std::move(r), std::move(log), pos};
}

// A call that must succeed.
inline Called ok(std::string_view module, std::string_view name, std::vector<Token> args) {
  Called c = call(module, name, std::move(args));
  EXPECT_TRUE(c.ok()) << module << "." << name << ": " << c.message();
  return c;
}

// An expected refusal: the message and the line of its position.
struct Refusal {
  std::string message;
  long line;
};

inline void expect_refusal(const Called& c, const Refusal& want, const std::string& what) {
  ASSERT_FALSE(c.ok()) << what << " succeeded";
  EXPECT_EQ(c.message(), want.message) << what;
  EXPECT_EQ(c.line(), want.line) << what;
}

// The message of the HostFailure that f raises, or "(none)" when it raises none.
inline std::string host_failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const HostFailure& e) {
    return e.what();
  }
  return "(none)";
}

// The message of the HostFailure that module.name(args...) raises, or "(none)" when it
// raises none. A host failure is no script error: it leaves nothing in the log.
inline std::string failure_of(std::string_view module, std::string_view name,
                              std::vector<Token> args) {
  auto log = make_log();
  std::string message = host_failure_of([&] { (void)call(module, name, args, nullptr, log); });
  EXPECT_FALSE(log->iserror) << module << "." << name << " recorded: " << log->details;
  return message;
}

// Whether text holds part, showing the text when it does not.
inline ::testing::AssertionResult holds(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "'" << text << "' does not hold '" << part << "'";
}

inline int64_t int_of(const Token& t) {
  EXPECT_EQ(t.type, TokType::Num);
  return t.value.is_int() ? t.value.as_int().small() : -999999;
}

}  // namespace tarnel::test
