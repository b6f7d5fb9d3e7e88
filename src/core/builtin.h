// Built-in function values, the registration tables behind them and the dispatcher.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/symbol.h"
#include "base/value.h"
#include "core/table.h"
#include "core/vartable.h"
#include "front/token.h"

namespace tarnel {

class VarTable;

// One operation behind a built-in: (args fitted to arg_names, log, variable table, call position).
using BuiltinOp = Result<Token> (*)(std::vector<Token>& args, const LogRef& log, VarTable* vartable,
                                    const PosRef& pos);

// Declares or defines the operation `name` with the signature of BuiltinOp; a body may leave
// any of the four unused.
#define TARNEL_BUILTIN(name)                                                                  \
  ::tarnel::Result<::tarnel::Token> name([[maybe_unused]] std::vector<::tarnel::Token>& args, \
                                         [[maybe_unused]] const ::tarnel::LogRef& log,        \
                                         [[maybe_unused]] ::tarnel::VarTable* vartable,       \
                                         [[maybe_unused]] const ::tarnel::PosRef& pos)

// A call statement drops its result, so an operation that needs neither a position nor a
// result may run on the argument values alone: fits tells, doing nothing, whether it would
// succeed on them; run then does it.
struct BuiltinValuesOp {
  bool (*fits)(std::span<const Value* const> args) = nullptr;
  void (*run)(std::span<const Value* const> args) = nullptr;
};

// A call whose value is wanted may run on the argument values too: false, having done
// nothing, where the operation would fail on them or needs more than them; else out is the
// value of the token the operation would give: a number, a text or a table.
using BuiltinValueOp = bool (*)(std::span<const Value* const> args, Value& out);

// An operation whose value on the arguments it fits is a count: a whole number from 0 up, no
// more than the bytes of a text or the entries of a table. Whether value gives one on args,
// doing nothing.
using BuiltinCountFits = bool (*)(std::span<const Value* const> args);

struct BuiltinDef {
  std::string_view name;
  std::vector<std::string_view> arg_names;
  BuiltinOp op;
  BuiltinValuesOp values = {};
  BuiltinValueOp value = nullptr;
  BuiltinCountFits counts = nullptr;
  // value again, out being the binding that takes the value, whose table it may write over
  // when it can tell that nothing else holds it. It reads args before changing out, and on
  // false leaves out as it was.
  BuiltinValueOp into = nullptr;
};

// A module's members in their fixed order; extras add the members that are not functions
// (math.pi, socket's constant tables) after them.
struct ModuleDef {
  std::string_view name;
  std::span<const BuiltinDef> members;
  void (*extras)(Table& module) = nullptr;
  // Fixed display text when it is not "<built-in module NAME>" (socket's has no closing ">").
  std::string_view display = {};
};

struct BuiltInFunction : Shared {
  // def is the operation's registration; a null one is an internal host failure at the call.
  BuiltInFunction(Text name, Text module, const BuiltinDef* def)
      : display_name(intern(*name)), module(std::move(module)), def(def) {}

  // Sets the display name of every given argument's context, fits the arguments (in args
  // itself: callers do not read it afterwards), runs the operation. Note the order: position
  // before variable table.
  Result<Token> execute(std::vector<Token>& args, const LogRef& log, const PosRef& pos,
                        VarTable* vartable) const;

  // A call statement's call with the argument values, each with the position its token would
  // have: whether the operation runs on values and fits these; then the call itself, which sets
  // the display names as execute does. The values must not lie inside a table: the operation
  // changes tables.
  bool fits_values(std::span<const Value* const> args) const {
    return def && def->values.fits && args.size() == def->arg_names.size() &&
           def->values.fits(args);
  }
  void execute_values(std::span<const Value* const> args,
                      std::span<const PosRef* const> positions) const {
    set_displays_in_line(positions);
    // The operation may drop the member that holds this built-in (table.clear on its module):
    // nothing of it is read once the operation runs.
    const auto run = def->values.run;
    run(args);
  }

  // A call whose value is wanted, with the argument values and positions as execute_values
  // takes them: whether the operation runs on values at all; then the call, which sets the
  // display names as execute does and gives false, having done nothing else, where the values
  // need the tokens' way (which sets the same names again).
  bool gives_values(size_t args) const {
    return def && def->value && args == def->arg_names.size();
  }
  bool value_of(std::span<const Value* const> args, std::span<const PosRef* const> positions,
                Value& out) const {
    set_displays(positions);
    return def->value(args, out);
  }
  // value_of with the display names set in line, for the short ways that call it for every
  // call of a built-in in a statement.
  [[gnu::always_inline]] bool value_of_in_line(std::span<const Value* const> args,
                                               std::span<const PosRef* const> positions,
                                               Value& out) const {
    set_displays_in_line(positions);
    return def->value(args, out);
  }
  // value_of bound to name as an assignment binds it, for an operation that has a way of its
  // own to write into the binding.
  bool writes_into() const { return def->into; }
  // In line: its one caller is the store of a call statement, which would otherwise pass every
  // argument on a second time.
  [[gnu::always_inline]] bool value_to(std::span<const Value* const> args,
                                       std::span<const PosRef* const> positions, VarTable& vars,
                                       const Symbol* name) const {
    set_displays_in_line(positions);
    if (Value* own = vars.private_value(name)) return def->into(args, *own);
    return value_set(args, vars, name);
  }

  // For a call that gives_values: whether its operation gives a count on these values, so
  // that value_of succeeds on them with a count.
  bool counts(std::span<const Value* const> args) const { return def->counts && def->counts(args); }

  const Text& name() const { return display_name->text; }

  const Symbol* display_name;  // the name, as the contexts of its arguments show it
  Text module;                 // null for the core built-ins
  const BuiltinDef* def = nullptr;

 private:
  // Tokens of one statement share one context: set once per run of equal contexts. In line
  // for the call statements alone: elsewhere it would weigh on the frames of the evaluator.
  [[gnu::always_inline]] void set_displays_in_line(std::span<const PosRef* const> positions) const {
    const Context* last = nullptr;
    for (const PosRef* pos : positions) {
      const PosRef& p = *pos;
      if (p && p->context && p->context.get() != last) {
        last = p->context.get();
        p->context->set_display(display_name);
      }
    }
  }
  void set_displays(std::span<const PosRef* const> positions) const;
  // value_to's way where the binding is shared or not yet made: the value bound anew.
  bool value_set(std::span<const Value* const> args, VarTable& vars, const Symbol* name) const;
};

// A fresh module table: one BuiltInFunction per member, the extras, the display text.
TableRef make_module_table(const ModuleDef& def);

}  // namespace tarnel
