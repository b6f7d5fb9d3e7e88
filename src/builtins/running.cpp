#include "builtins/running.h"

#include "base/depth.h"
#include "base/failures.h"
#include "builtins/args.h"
#include "core/function.h"
#include "core/runtime.h"

namespace tarnel {

namespace {

const Text& exec_file_name() {
  static const Text name = make_text("string");
  return name;
}

// fcall's arguments: the plain entries keyed 0 to n - 1, n counting every entry. An index
// the table does not hold passes 0, as a missing argument does.
std::vector<Token> argument_list(const Table& t, const PosRef& at) {
  std::vector<Token> out;
  const size_t n = t.table.size();
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Value* v = t.get(Value(static_cast<int64_t>(i)));
    out.push_back(v ? Token::of_value(*v, at) : Token::number(0, at));
  }
  return out;
}

// What a successful user-function call gives fcall: the one given value (a table when it gave
// several), or 0 when it gave nothing.
Value given_value(CallResult& r) {
  if (!r.has_value) return Value(int64_t(0));
  return r.value.value;
}

}  // namespace

TARNEL_BUILTIN(execute_exec) {
  const Token& code = args[0];
  CHECK(expect_type(code, TokType::Str, log, "exec", kMustBeString, code.pos));
  // Keep the text alive: the run may rebind whatever held it.
  const Value text = code.value;
  {
    DepthGuard nested;
    // The run's own log travels up, so the error line names "string".
    CHECK(runtime().run(exec_file_name(), text.as_str()));
  }
  return Token::number(0, code.pos);
}

TARNEL_BUILTIN(execute_fcall) {
  const Token& callee = args[0];
  const Token& list = args[1];
  if (!callee.istypes({TokType::Func, TokType::BuiltinFunc}))
    return operand_error(log, "fcall", arg_tail(1, kMustBeFunction), callee.pos);
  if (list.type != TokType::Table && !values_equal(list.value, Value(int64_t(0))))
    return operand_error(log, "fcall", arg_tail(2, kMustBeTable), list.pos);

  std::vector<Token> call_args;
  if (list.type == TokType::Table) call_args = argument_list(*list.value.as_table(), callee.pos);
  VarTable& vars = vartable ? *vartable : global_vartable();

  bool ok;
  Value result;
  std::string message;
  if (callee.type == TokType::Func) {
    const FunctionRef fn = callee.value.as_func();
    Result<CallResult> r = fn->execute(call_args, log, vars, pos);
    ok = r.ok();
    if (ok)
      result = given_value(r.value());
    else
      message = r.error()->details;
  } else {
    const BuiltinRef fn = callee.value.as_builtin();
    Result<Token> r = fn->execute(call_args, log, pos, &vars);
    ok = r.ok();
    if (ok)
      result = r.value().value;
    else
      message = r.error()->details;
  }

  auto t = make_table();
  if (ok) {
    t->add(Value(int64_t(1)));
    t->add(std::move(result));
  } else {
    t->add(Value(int64_t(0)));
    t->add(Value::text(std::move(message)));
  }
  return Token::table(t, pos);
}

TARNEL_BUILTIN(execute_exit) { exit_process(); }

}  // namespace tarnel
