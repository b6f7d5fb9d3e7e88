/*
 * Gives values their identity, equality and text forms. Text is appended to a caller's string:
 * append_value switches on the kind, sends numbers to append_number and tables to append_table,
 * which calls append_value again for its keys and values. A set of the tables being printed
 * travels down that recursion and stops cycles and excessive depth. The functions that return a
 * string wrap the appending ones.
 */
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

// The address of the shared object behind a value, or null for numbers, strings and none, which
// values_equal must therefore settle before it compares identities.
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

// An integer and a double compare through the integer whichever side each is on, so the result is
// symmetric. A nan equals nothing, itself included. Tables are equal only when they are the same
// table, whatever they contain.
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

void append_double(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "nan";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "inf" : "-inf";
    return;
  }
  if (d == 0) {
    out += std::signbit(d) ? "-0.0" : "0.0";
    return;
  }
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double, at
  // most 17, so digits[32] has room.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  // sci: [-]D[.DDD]e(+|-)XX
  if (sci[0] == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const size_t e = sci.find('e');
  char digits[32];
  size_t nd = 0;
  for (char c : sci.substr(0, e))
    if (c != '.') digits[nd++] = c;
  int exp = 0;
  // from_chars rejects a leading plus, so it is stepped over; a minus is kept.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  if (exp >= -4 && exp <= 15) {
    if (exp < 0) {
      out += "0.";
      // 0.00123 arrives as 1.23e-03: two zeros, then the digits 123.
      out.append(static_cast<size_t>(-exp - 1), '0');
      out.append(digits, nd);
    } else if (static_cast<size_t>(exp) + 1 >= nd) {
      out.append(digits, nd);
      // 1500 has digits 15 and exponent 3, so two zeros pad it to 1500.0.
      out.append(static_cast<size_t>(exp) + 1 - nd, '0');
      out += ".0";
    } else {
      // 12.34 has digits 1234 and exponent 1: two go before the point, two after.
      out.append(digits, static_cast<size_t>(exp) + 1);
      out += '.';
      out.append(digits + exp + 1, nd - static_cast<size_t>(exp) - 1);
    }
    return;
  }
  out += digits[0];
  if (nd > 1) {
    out += '.';
    out.append(digits + 1, nd - 1);
  }
  out += 'e';
  out += exp < 0 ? '-' : '+';
  const int a = exp < 0 ? -exp : exp;
  // The exponent has at least two digits, as in 1e-05.
  if (a < 10) out += '0';
  char ebuf[8];
  auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, a);
  out.append(ebuf, static_cast<size_t>(er.ptr - ebuf));
}

std::string format_double(double d) {
  std::string out;
  append_double(out, d);
  return out;
}

void append_number(std::string& out, const Value& number) {
  if (number.is_dec()) return append_double(out, number.as_dec());
  const Integer& i = number.as_int();
  if (i.is_small()) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, i.small());
    out.append(buf, static_cast<size_t>(res.ptr - buf));
    return;
  }
  // Straight into the buffer: a million-digit integer is not built twice.
  const mpz_srcptr z = i.big().get_mpz_t();
  const size_t old = out.size();
  // mpz_sizeinbase leaves out the sign and the terminator, hence the 2, and may be one too high in
  // base 10, so the string is then cut at the terminator.
  out.resize(old + mpz_sizeinbase(z, 10) + 2);
  mpz_get_str(out.data() + old, 10, z);
  out.resize(old + std::char_traits<char>::length(out.data() + old));
}

std::string format_number(const Value& number) {
  std::string out;
  append_number(out, number);
  return out;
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
    case Value::Kind::Int:
    case Value::Kind::Dec: append_number(out, v); break;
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
  // Preset text is used before the table is marked open, so it neither counts towards the depth
  // nor can trip the cycle check.
  if (t.r) {
    out += *t.r;
    return;
  }
  // A failed insert means the table is already being printed further up, so it contains itself. On
  // the throw, out keeps the text written so far.
  if (!open.insert(&t).second || open.size() > static_cast<size_t>(kMaxDisplayNesting))
    throw HostFailure("maximum recursion depth exceeded while getting the repr of an object");
  out += '{';
  bool first = true;
  for (const auto& e : t.table) {
    if (!first) out += ", ";
    first = false;
    // Strings inside a table are quoted, while append_display shows a top-level string bare.
    append_value(out, e.key, true, open);
    out += " = ";
    append_value(out, e.value, true, open);
  }
  out += '}';
  // Closing the table lets it appear again beside itself, as in two entries holding the same
  // table, without being taken for a cycle.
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
