#include "base/value.h"

#include <charconv>
#include <cmath>

#include "base/failures.h"
#include "base/limits.h"

namespace tarnel {

const void* Value::identity() const {
  switch (kind()) {
    case Kind::Table:
      return as_table().get();
    case Kind::Func:
      return as_func().get();
    case Kind::Builtin:
      return as_builtin().get();
    case Kind::Module:
      return as_module().get();
    case Kind::Object:
      return as_object().get();
    case Kind::Method:
      return as_method().get();
    default:
      return nullptr;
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
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  if (exp >= -4 && exp <= 15) {
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exp - 1), '0');
      out.append(digits, nd);
    } else if (static_cast<size_t>(exp) + 1 >= nd) {
      out.append(digits, nd);
      out.append(static_cast<size_t>(exp) + 1 - nd, '0');
      out += ".0";
    } else {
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

}  // namespace tarnel
