#include "core/value.h"

#include <charconv>
#include <cmath>
#include <unordered_set>

#include "builtins/builtin.h"
#include "core/failures.h"
#include "core/function.h"
#include "core/limits.h"
#include "core/objects.h"
#include "core/table.h"

namespace tarnel {

const void* Value::identity() const {
  switch (kind()) {
    case Kind::Table: return as_table().get();
    case Kind::Func: return as_func().get();
    case Kind::Builtin: return as_builtin().get();
    case Kind::Module: return as_module().get();
    case Kind::Object: return as_object().get();
    case Kind::Method: return as_method().get();
    default: return nullptr;
  }
}

bool values_equal(const Value& a, const Value& b) {
  if (a.is_int()) {
    if (b.is_int()) return a.as_int() == b.as_int();
    if (b.is_dec()) return a.as_int().compare_double(b.as_dec()) == 0;
    return false;
  }
  if (a.is_dec()) {
    if (b.is_dec()) return a.as_dec() == b.as_dec();
    if (b.is_int()) return b.as_int().compare_double(a.as_dec()) == 0;
    return false;
  }
  if (a.is_str()) return b.is_str() && a.as_str() == b.as_str();
  if (a.is_none()) return b.is_none();
  return a.kind() == b.kind() && a.identity() == b.identity();
}

std::string format_double(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  // sci: [-]D[.DDD]e(+|-)XX
  bool neg = sci[0] == '-';
  if (neg) sci.remove_prefix(1);
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp = std::stoi(std::string(sci.substr(e + 1)));
  std::string out = neg ? "-" : "";
  if (exp >= -4 && exp <= 15) {
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
      out += digits;
      out.append(static_cast<size_t>(exp) + 1 - digits.size(), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<size_t>(exp) + 1);
      out += '.';
      out += digits.substr(static_cast<size_t>(exp) + 1);
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'e';
  out += exp < 0 ? '-' : '+';
  int a = exp < 0 ? -exp : exp;
  if (a < 10) out += '0';
  out += std::to_string(a);
  return out;
}

std::string format_number(const Value& number) {
  if (number.is_int()) return number.as_int().to_string();
  return format_double(number.as_dec());
}

std::string quote_text(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

namespace {

void append_table(std::string& out, const Table& t, std::unordered_set<const Table*>& open);

void append_value(std::string& out, const Value& v, bool quoted,
                  std::unordered_set<const Table*>& open) {
  switch (v.kind()) {
    case Value::Kind::None: out += "none"; break;
    case Value::Kind::Int: out += v.as_int().to_string(); break;
    case Value::Kind::Dec: out += format_double(v.as_dec()); break;
    case Value::Kind::Str:
      if (quoted)
        out += quote_text(v.as_str());
      else
        out += v.as_str();
      break;
    case Value::Kind::Table: append_table(out, *v.as_table(), open); break;
    case Value::Kind::Func: out += "<function " + *v.as_func()->name + ">"; break;
    case Value::Kind::Builtin: out += "<built-in function " + *v.as_builtin()->name + ">"; break;
    case Value::Kind::Module: out += v.as_module()->display(); break;
    case Value::Kind::Object: out += "<object " + v.as_object()->name + ">"; break;
    case Value::Kind::Method: out += *v.as_method()->name; break;
  }
}

void append_table(std::string& out, const Table& t, std::unordered_set<const Table*>& open) {
  if (t.r) {
    out += *t.r;
    return;
  }
  if (!open.insert(&t).second || open.size() > static_cast<size_t>(kMaxDisplayNesting))
    throw HostFailure("maximum recursion depth exceeded while getting the repr of an object");
  out += '{';
  bool first = true;
  for (const auto& e : t.table) {
    if (!first) out += ", ";
    first = false;
    append_value(out, e.key, true, open);
    out += " = ";
    append_value(out, e.value, true, open);
  }
  out += '}';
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
