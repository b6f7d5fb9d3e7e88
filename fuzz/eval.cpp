// The expression evaluator on the token runs that statements hand it (values, compound
// assignments, member chains, arguments, indexes), with names bound to every kind of value:
// numbers, texts, nested tables, user functions, built-ins and modules.
#include <new>
#include <optional>

#include "base/failures.h"
#include "core/evaluator.h"
#include "core/runtime.h"
#include "driver/sandbox.h"
#include "statements.h"

namespace tarnel::fuzz {
namespace {

// Bound before every input, in the global table that the runs are evaluated against.
constexpr std::string_view kNames = R"(load math, string, table
n = 12
big = 123456789012345678901234567890
d = 0.5
s = "text"
t = {1, "two", 3.5, k = {4, {5}}, f = 0}
e = {}
func f a, b $( give a + b )
func g $( give 1, "x", t )
func h x $( if x > 0 $( give |h x - 1| ) else $( give "done" ) )
)";

SandboxLimits limits() {
  SandboxLimits l;
  l.modules = {"math", "string", "table"};
  l.max_checks = 20000;
  l.max_time = std::chrono::seconds(2);
  return l;
}

// The failures that leave an evaluation pass as the driver would report them.
template <class F>
void contained(F&& f) {
  try {
    f();
  } catch (const KeyboardInterrupt&) {
  } catch (const DepthFailure&) {
  } catch (const HostFailure&) {
  } catch (const std::bad_alloc&) {
  }
}

void evaluate(const AST& node, VarTable& vars) {
  const Evaluator& e = evaluator();
  auto log = make_log();
  const PosRef at = node.name().pos;
  auto value = [&](const Run& run) {
    contained([&] { (void)e.value(run, vars, log, at); });
    contained([&] { (void)e.plain_value(run, vars, log, at); });
    contained([&] { (void)e.truth(run, vars); });
    contained([&] {
      std::optional<Token> given;
      (void)e.give(run, vars, log, at, given);
    });
  };
  switch (node.type) {
    case NodeKind::VarAssignment:
      if (node.tokens.empty()) break;  // refused before evaluation, as the statement does
      value(node.tokens);
      if (node.op().value.is_str() && node.op().text().size() == 2)
        contained([&] {
          bool stored = false;
          (void)e.compound(node.name(), node.op().text()[0], node.tokens, vars, log, at, stored);
        });
      break;
    case NodeKind::FuncCallback:
      contained([&] {
        std::vector<Token> args;
        (void)e.arguments(node.tokens, vars, log, at, args);
      });
      contained([&] { (void)e.resolve(node.tokens, vars, log, at); });
      break;
    default:
      if (!node.tokens.empty()) value(node.tokens);
      break;
  }
  for (const Run& run : node.lists()) value(run);
  for (const AttrEntry& step : node.chain())
    if (!step.is_attr) value(step.index);
}

}  // namespace
}  // namespace tarnel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnel;
  const std::string_view text = fuzz::as_text(data, size);
  sandboxed(fuzz::limits(), [&] {
    static const Text fn = make_text("names.trn");
    if (!runtime().run(fn, fuzz::kNames).ok()) __builtin_trap();  // the names must bind
    fuzz::for_each_statement(text,
                             [](const AST& node) { fuzz::evaluate(node, global_vartable()); });
  });
  return 0;
}
