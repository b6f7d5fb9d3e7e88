// Built-ins made for the evaluator's tests: they record what reached them.
#pragma once

#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "base/failures.h"
#include "base/limits.h"
#include "core/builtin.h"
#include "helpers.h"

namespace tarnel::testing {

// What the last calls of the fakes received.
inline std::vector<std::vector<Token>>& received() {
  // As a static inside an inline function, this is one list for the whole test program, and it
  // grows until a test clears it.
  static std::vector<std::vector<Token>> calls;
  return calls;
}

// Returns its argument token as it came, with the argument's position rather than the call's.
inline Result<Token> fake_echo(std::vector<Token>& args, const LogRef&, VarTable*, const PosRef&) {
  received().push_back(args);
  return args[0];
}
inline Result<Token> fake_pack(std::vector<Token>& args, const LogRef&, VarTable*,
                               const PosRef& pos) {
  received().push_back(args);
  std::string out;
  // summary reads the log only for a failed result, so null is enough for a token.
  for (const Token& t : args) out += (out.empty() ? "" : "|") + summary(t, nullptr);
  return Token(TokType::Str, Value::text(out), pos);
}
inline Result<Token> fake_fail(std::vector<Token>& args, const LogRef& log, VarTable*,
                               const PosRef&) {
  received().push_back(args);
  // Blames the first argument, so |boom 1| is reported at token 2, not at the callee.
  return fail(log, "boom", args[0].pos);
}
inline Result<Token> fake_too_deep(std::vector<Token>&, const LogRef&, VarTable*, const PosRef&) {
  // Thrown rather than returned, to check that the caller turns it into an ordinary error.
  throw DepthFailure{};
}

// The list names the parameters; a call is padded or cut to their number.
inline const BuiltinDef kEcho{"echo", {"object"}, fake_echo};
inline const BuiltinDef kPack{"pack", {"a", "b", "c"}, fake_pack};
inline const BuiltinDef kFail{"boom", {"object"}, fake_fail};
inline const BuiltinDef kTooDeep{"too_deep", {}, fake_too_deep};

inline Value fake(const BuiltinDef& def) {
  // The function object keeps a pointer to def, so def must outlive it, as these globals do.
  return Value(make_shared_ref<BuiltInFunction>(make_text(def.name), nullptr, &def));
}

inline void bind_fakes(VarTable& vars) {
  received().clear();
  for (const BuiltinDef* d : {&kEcho, &kPack, &kFail, &kTooDeep}) vars.set(d->name, fake(*d));
}

// Runs f on a thread whose stack holds kMaxDepth nested runs, as the interpreter's does.
inline void on_big_stack(std::function<void()> f) {
  // Plain pthreads are used because std::thread cannot set a stack size.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kInterpreterStackBytes);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &f), 0);
  // f is passed by address, so it must stay alive until the thread has ended.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace tarnel::testing
