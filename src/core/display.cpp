/*
 * Appends a value's display text to a string. append_value writes plain values itself and passes a
 * table to append_table, which calls back for each key and value. Both share one set, fresh for
 * each append_display call, of the tables still being written.
 */
#include "core/display.h"

#include <unordered_set>

#include "base/failures.h"
#include "base/limits.h"
#include "core/builtin.h"
#include "core/function.h"
#include "core/objects.h"
#include "core/table.h"

namespace tarnel {

namespace {

void append_table(std::string& out, const Table& t, std::unordered_set<const Table*>& open);

void append_value(std::string& out, const Value& v, bool quoted,
                  std::unordered_set<const Table*>& open) {
  switch (v.kind()) {
    case Value::Kind::None:
      out += "none";
      break;
    case Value::Kind::Int:
    case Value::Kind::Dec:
      append_number(out, v);
      break;
    case Value::Kind::Str:
      // Only the outermost value comes unquoted: a lone text shows bare, one inside a table is
      // quoted.
      if (quoted)
        out += quote_text(v.as_str());
      else
        out += v.as_str();
      break;
    case Value::Kind::Table:
      append_table(out, *v.as_table(), open);
      break;
    case Value::Kind::Func:
      out += "<function " + *v.as_func()->name() + ">";
      break;
    case Value::Kind::Builtin:
      out += "<built-in function " + *v.as_builtin()->name() + ">";
      break;
    case Value::Kind::Module:
      out += v.as_module()->display();
      break;
    case Value::Kind::Object:
      out += "<object " + v.as_object()->name + ">";
      break;
    case Value::Kind::Method:
      out += *v.as_method()->name;
      break;
  }
}

void append_table(std::string& out, const Table& t, std::unordered_set<const Table*>& open) {
  // A table with a text in r shows just that; its entries are not walked and it adds no nesting.
  if (t.r) {
    out += *t.r;
    return;
  }
  // The insert fails if t is already being written further up, so a cycle throws here. The size
  // includes t: exactly kMaxDisplayNesting open tables still pass.
  if (!open.insert(&t).second || open.size() > static_cast<size_t>(kMaxDisplayNesting))
    throw HostFailure("maximum recursion depth exceeded while getting the repr of an object");
  out += '{';
  bool first = true;
  t.table.each([&](const Value& key, const Value& value) {
    if (!first) out += ", ";
    first = false;
    append_value(out, key, true, open);
    out += " = ";
    append_value(out, value, true, open);
  });
  out += '}';
  // Without this, a table held twice side by side would be taken for a cycle.
  open.erase(&t);
}

}  // namespace

void append_display(std::string& out, const Value& v) {
  std::unordered_set<const Table*> open;
  append_value(out, v, false, open);
}

std::string display(const Value& v) {
  std::string out;
  append_display(out, v);
  return out;
}

}  // namespace tarnel
