// The program module: processor time, ending, sleeping, and views of the interpreter's state.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "base/failures.h"
#include "builtins/args.h"
#include "builtins/modules.h"
#include "core/runtime.h"
#include "core/vartable.h"

namespace tarnel {

namespace {

// One named member per binding, in binding order. The names are distinct, so no search.
Token bindings_table(const VarTable& vars, const PosRef& at) {
  auto t = make_table();
  t->table.reserve(vars.vars().size());
  for (const VarTable::Entry& e : vars.vars())
    t->table.push_back(Table::Entry{Value(make_shared_ref<Method>(e.name())), e.value});
  return Token::table(t, at);
}

// A console interrupt must end a sleep, and the signal may land on another thread: sleep in
// slices and look for it between them.
void sleep_for(std::chrono::nanoseconds total) {
  using namespace std::chrono;
  constexpr nanoseconds kSlice = milliseconds(20);
  const auto deadline = steady_clock::now() + total;
  for (;;) {
    check_interrupt();
    auto left = deadline - steady_clock::now();
    if (left <= nanoseconds::zero()) return;
    auto step = std::min<nanoseconds>(duration_cast<nanoseconds>(left), kSlice);
    timespec ts{static_cast<time_t>(step.count() / 1000000000),
                static_cast<long>(step.count() % 1000000000)};
    nanosleep(&ts, nullptr);
  }
}

TARNEL_BUILTIN(execute__program__clock) {
  timespec ts{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0)
    throw HostFailure(std::string("program.clock: ") + std::strerror(errno));
  double seconds = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  return Token::number(seconds, pos);
}

TARNEL_BUILTIN(execute__program__exit) { exit_process(); }

TARNEL_BUILTIN(execute__program__delay) {
  const Token& amount = args[0];
  CHECK(expect_type(amount, TokType::Num, log, "delay", lone_tail(kMustBeNumber), amount.pos));
  double seconds;
  if (amount.value.is_int()) {
    std::optional<double> d = amount.value.as_int().to_double();
    seconds = d ? *d : HUGE_VAL;
  } else {
    seconds = amount.value.as_dec();
  }
  if (std::isnan(seconds)) throw HostFailure("program.delay: the amount is not a number");
  if (seconds < 0) throw HostFailure("program.delay: the amount must not be negative");
  // The clock counts nanoseconds in 64 bits: about 292 years.
  if (seconds >= 9.2e9) throw HostFailure("program.delay: the amount is too large");
  sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)));
  return Token::number(0, amount.pos);
}

TARNEL_BUILTIN(execute__program__globals) { return bindings_table(global_vartable(), pos); }

TARNEL_BUILTIN(execute__program__locals) {
  return bindings_table(vartable ? *vartable : global_vartable(), pos);
}

TARNEL_BUILTIN(execute__program__modules) {
  auto t = make_table();
  t->table.reserve(modules_added().size());
  for (const Text& name : modules_added()) t->add(Value(name));
  return Token::table(t, pos);
}

const BuiltinDef kMembers[] = {
    {"clock", {}, execute__program__clock},         {"exit", {}, execute__program__exit},
    {"delay", {"amount"}, execute__program__delay}, {"globals", {}, execute__program__globals},
    {"locals", {}, execute__program__locals},       {"modules", {}, execute__program__modules},
};

}  // namespace

const ModuleDef* program_module() {
  static const ModuleDef def{"program", kMembers};
  return &def;
}

}  // namespace tarnel
