// Calling host module members the way a script does: through the dispatcher, with argument
// tokens whose positions tell where an error was reported.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/failures.h"
#include "base/log.h"
#include "base/position.h"
#include "core/builtin.h"
#include "core/table.h"
#include "front/token.h"
#include "support/builtin_value.h"

namespace tarnel::test {

class HostCall {
  // First: the positions below take it.
  ContextRef context_ = std::make_shared<Context>(make_text("main"));

 public:
  // Line 1 is the call; arguments sit on the lines they are given.
  PosRef at(long line) {
    auto p = std::make_shared<Position>(line, make_text("test.trn"), nullptr);
    p->set_context(context_);
    return p;
  }
  Token text(std::string s, long line = 2) {
    return Token(TokType::Str, Value::text(std::move(s)), at(line));
  }
  Token number(int64_t n, long line = 2) { return Token(TokType::Num, Value(n), at(line)); }
  Token table(long line = 2) { return Token(TokType::Table, Value(make_table()), at(line)); }

  Result<Token> call(std::string_view module, std::string_view name, std::vector<Token> args) {
    BuiltInFunction f = *test::builtin(module, name);
    return f.execute(args, log, call_pos, nullptr);
  }
  // The value token of a call that must succeed.
  Token ok(std::string_view module, std::string_view name, std::vector<Token> args) {
    Result<Token> r = call(module, name, std::move(args));
    EXPECT_TRUE(r.ok()) << module << "." << name << ": " << log->details;
    return r.ok() ? r.value() : Token();
  }

  LogRef log = std::make_shared<Log>();
  PosRef call_pos = at(1);
};

// The message of the HostFailure that f raises, or "(none)" when it raises none.
inline std::string host_failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const HostFailure& e) {
    return e.what();
  }
  return "(none)";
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

// A fresh directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "tarnel-host-XXXXXX").string();
    path_ = mkdtemp(templ.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tarnel::test
