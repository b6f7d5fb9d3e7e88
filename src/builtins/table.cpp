// The table module: changes tables in place, so every holder of a table sees the change.
#include "builtins/args.h"
#include "builtins/deepcopy.h"
#include "builtins/modules.h"
#include "core/function.h"
#include "core/runtime.h"

namespace tarnel {

namespace {

// Each operation checks its arguments in order, reports the first bad one through the log, and
// otherwise works on the table the argument refers to. Most operations that change a table also
// come as a pair on bare values: a predicate that repeats the operation's checks without
// reporting, and a runner that makes the same change and gives no result. The runner uses its
// arguments unchecked, so the predicate has to hold first, and a check changed in one form must be
// changed in the other. The member list ties both forms to a name, and the module definition hands
// out that list.
Status expect_table(const Token& t, const LogRef& log, std::string_view member, ArgTail tail,
                    const PosRef& at) {
  return expect_type(t, TokType::Table, log, member, tail, at);
}

// The first named member called `name`, or end.
TableEntries::iterator find_member(Table& t, std::string_view name) {
  // With no named members at all the linear scan is skipped.
  if (t.table.members() == 0) return t.table.end();
  for (size_t i = 0; i < t.table.size(); ++i) {
    const Value& key = t.table.pair_at(i).key;
    // Names are compared by their text, and keys that are not methods are passed over even if they
    // read the same.
    if (key.is_method() && *key.as_method()->name == name) return t.table.begin() + long(i);
  }
  return t.table.end();
}

TARNEL_BUILTIN(execute__table__set) {
  const PosRef& at = args[0].pos;
  CHECK(expect_table(args[0], log, "set", arg_tail(1, kMustBeTable), at));
  // Checked after the table, so a call with both wrong reports the table. Arguments left out
  // arrive as 0, so set(t) passes here and sets key 0 to 0.
  if (!args[1].istypes({TokType::Str, TokType::Num}))
    return operand_error(log, "set", arg_tail(2, kMustBeStringOrNumber), at);
  args[0].value.as_table()->set(args[1].value, args[2].value);
  return Token::number(0, at);
}

// The third argument is not tested because the operation takes a value of any type.
bool set_fits(std::span<const Value* const> args) {
  return args[0]->is_table() && (args[1]->is_str() || args[1]->is_number());
}
void set_run(std::span<const Value* const> args) {
  args[0]->as_table()->set_copy(*args[1], *args[2]);
}

TARNEL_BUILTIN(execute__table__append) {
  const PosRef& at = args[0].pos;
  CHECK(expect_table(args[0], log, "append", lone_tail(kMustBeTable), at));
  // A call without a value appends 0, the filler for missing arguments.
  args[0].value.as_table()->add(args[1].value);
  return Token::number(0, at);
}

bool append_fits(std::span<const Value* const> args) { return args[0]->is_table(); }
void append_run(std::span<const Value* const> args) { args[0]->as_table()->add_copy(*args[1]); }

TARNEL_BUILTIN(execute__table__remove) {
  const PosRef& at = args[0].pos;
  CHECK(expect_table(args[0], log, "remove", arg_tail(1, kMustBeTable), at));
  CHECK(expect_type(args[1], TokType::Num, log, "remove", arg_tail(2, kMustBeNumber), at));
  // The type check above lets every number through, so 1.5 gets as far as this line and is refused
  // here.
  if (!args[1].value.is_int()) return operand_error(log, "remove", arg_tail(2, kMustBeInteger), at);
  std::optional<Value> taken = args[0].value.as_table()->remove(args[1].value);
  // Nothing under that key: the table stays as it is and the result reads 0, as for getattr.
  if (!taken) return Token::number(0, at);
  return Token::of_value(std::move(*taken), at);
}

// is_int alone covers both number checks of the operation. A key that is absent still fits, since
// removing it is no failure.
bool remove_fits(std::span<const Value* const> args) {
  return args[0]->is_table() && args[1]->is_int();
}
void remove_run(std::span<const Value* const> args) { args[0]->as_table()->remove(*args[1]); }

TARNEL_BUILTIN(execute__table__delattr) {
  const PosRef& at = args[0].pos;
  CHECK(expect_table(args[0], log, "delattr", arg_tail(1, kMustBeTable), at));
  CHECK(expect_type(args[1], TokType::Str, log, "delattr", arg_tail(2, kMustBeString), at));
  Table& t = *args[0].value.as_table();
  auto it = find_member(t, args[1].text());
  if (it == t.table.end()) return Token::number(0, at);
  // The iterator comes from the scan just above and nothing changes the table in between. The
  // result tells the two outcomes apart: 1 for a member erased, 0 for none found.
  t.table.erase(it);
  return Token::number(1, at);
}

// Serves both delattr and setattr, whose checks are the same: setattr's third argument may be
// anything.
bool attr_fits(std::span<const Value* const> args) {
  return args[0]->is_table() && args[1]->is_str();
}
void delattr_run(std::span<const Value* const> args) {
  Table& t = *args[0]->as_table();
  auto it = find_member(t, args[1]->as_str());
  if (it != t.table.end()) t.table.erase(it);
}

TARNEL_BUILTIN(execute__table__setattr) {
  const PosRef& at = args[0].pos;
  CHECK(expect_table(args[0], log, "setattr", arg_tail(1, kMustBeTable), at));
  CHECK(expect_type(args[1], TokType::Str, log, "setattr", arg_tail(2, kMustBeString), at));
  args[0].value.as_table()->setMethod(args[1].value.as_text_ref(), args[2].value);
  return Token::number(0, at);
}

void setattr_run(std::span<const Value* const> args) {
  args[0]->as_table()->setMethod(args[1]->as_text_ref(), *args[2]);
}

TARNEL_BUILTIN(execute__table__getattr) {
  const PosRef& at = args[0].pos;
  CHECK(expect_table(args[0], log, "getattr", arg_tail(1, kMustBeTable), at));
  CHECK(expect_type(args[1], TokType::Str, log, "getattr", arg_tail(2, kMustBeString), at));
  const Value* v = args[0].value.as_table()->getMethod(args[1].text());
  // A missing member reads 0, so the result alone does not tell it from a member that holds 0.
  if (!v) return Token::number(0, at);
  return Token::of_value(*v, at);
}

TARNEL_BUILTIN(execute__table__clear) {
  const PosRef& at = args[0].pos;
  CHECK(expect_table(args[0], log, "clear", lone_tail(kMustBeTable), at));
  args[0].value.as_table()->table.clear();
  return Token::number(0, at);
}

bool clear_fits(std::span<const Value* const> args) { return args[0]->is_table(); }
// The table may be the module that holds this very built-in, which the clearing can then destroy.
// The caller reads nothing of the built-in afterwards.
void clear_run(std::span<const Value* const> args) { args[0]->as_table()->table.clear(); }

TARNEL_BUILTIN(execute__table__clone) {
  const PosRef& at = args[0].pos;
  CHECK(expect_table(args[0], log, "clone", lone_tail(kMustBeTable), at));
  return Token::table(deep_copy(args[0].value).as_table(), at);
}

TARNEL_BUILTIN(execute__table__foreach) {
  const PosRef& at = args[0].pos;
  CHECK(expect_table(args[0], log, "foreach", arg_tail(1, kMustBeTable), at));
  CHECK(expect_type(args[1], TokType::Func, log, "foreach", arg_tail(2, kMustBeFunction), at));
  // Hold both, in case the called function rebinds the names that held them.
  const TableRef t = args[0].value.as_table();
  const FunctionRef fn = args[1].value.as_func();
  const PosRef fn_pos = args[1].pos;
  std::vector<Token> pair(2);
  // The walk rereads the entry list at every step: the function may change the table.
  for (size_t i = 0; i < t->table.size(); ++i) {
    // The entry is fetched by position and the bound is read again each time, so entries added
    // during the walk count too: a function that appends one entry at every call keeps the walk
    // going.
    const auto e = t->table[i];
    // A call may refit its argument list in place, as built-ins do when they drop extra arguments,
    // so both slots are restored before they are filled.
    pair.resize(2);
    pair[0] =
        e.key.is_method() ? Token::str(e.key.as_method()->name, at) : Token::of_value(e.key, at);
    pair[1] = Token::of_value(e.value, at);
    // The first failing call ends the walk and its failure is returned. Changes made by earlier
    // calls stay.
    TRY(CallResult ignored, fn->execute(pair, log, global_vartable(), fn_pos));
    (void)ignored;
  }
  return Token::number(0, at);
}

TARNEL_BUILTIN(execute__table__isvaluein) {
  const PosRef& at = args[0].pos;
  // Here the table is the second argument, yet the error is placed at the first one, as in the
  // other members.
  CHECK(expect_table(args[1], log, "isvaluein", arg_tail(2, kMustBeTable), at));
  const Value& wanted = args[0].value;
  const bool found = args[1].value.as_table()->table.any_value(
      [&](const Value& v) { return values_equal(v, wanted); });
  return Token::number(found ? 1 : 0, at);
}

// The length of each name list is the number of arguments: the token form drops extras and fills
// gaps with 0, while the form on values runs only on an exact match. Members without a pair leave
// it null and so always take the token form.
const BuiltinDef kMembers[] = {
    {"set", {"table", "key", "value"}, execute__table__set, {set_fits, set_run}},
    {"append", {"table", "value"}, execute__table__append, {append_fits, append_run}},
    {"remove", {"table", "index"}, execute__table__remove, {remove_fits, remove_run}},
    {"delattr", {"table", "attribute"}, execute__table__delattr, {attr_fits, delattr_run}},
    {"setattr", {"table", "key", "value"}, execute__table__setattr, {attr_fits, setattr_run}},
    {"getattr", {"table", "attribute"}, execute__table__getattr},
    {"clear", {"table"}, execute__table__clear, {clear_fits, clear_run}},
    {"clone", {"table"}, execute__table__clone},
    {"foreach", {"table", "function"}, execute__table__foreach},
    {"isvaluein", {"value", "table"}, execute__table__isvaluein},
};

}  // namespace

const ModuleDef* table_module() {
  // Built on the first call and kept until the program ends. Built-in functions point straight at
  // the entries of kMembers, so those must outlive every module table.
  static const ModuleDef def{"table", kMembers};
  return &def;
}

}  // namespace tarnel
