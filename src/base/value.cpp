/*
 * Copies, destroys, compares and prints a Value, whose kind_ tells which member of the union u_ is
 * live. The compiler cannot manage such members itself, so copy_from and destroy switch on the
 * kind to start and end them by hand, and the two switches must agree for reference counts to
 * balance. Printing appends to the caller's string, and the format functions wrap that for callers
 * who want a new one.
 */
#include "base/value.h"

#include <charconv>
#include <cmath>
#include <variant>

#include "base/failures.h"
#include "base/limits.h"

namespace tarnel {

void Value::wrong_kind() { throw std::bad_variant_access(); }

Value& Value::assign_counted(const Value& o) {
  // The copy holds its own reference before the old content can be let go.
  Value copy(o);  // o may live inside what this value holds
  return *this = std::move(copy);
}

// Builds the member in raw storage, so u_ must hold no live reference: one left there would never
// be released. kind_ is not set here and stays the caller's task.
void Value::copy_from(const Value& o) {
  switch (o.kind_) {
    case Kind::None:
    case Kind::Dec:
      // Neither kind owns anything, so the plain bits are the whole copy.
      u_.bits = o.u_.bits;
      break;
    case Kind::Int:
      new (&u_.big) Ref<const BigDigits>(o.u_.big);
      break;
    case Kind::Str:
      new (&u_.text) Text(o.u_.text);
      break;
    case Kind::Table:
      new (&u_.table) TableRef(o.u_.table);
      break;
    case Kind::Func:
      new (&u_.func) FunctionRef(o.u_.func);
      break;
    case Kind::Builtin:
      new (&u_.builtin) BuiltinRef(o.u_.builtin);
      break;
    case Kind::Module:
      new (&u_.module) ModuleRef(o.u_.module);
      break;
    case Kind::Object:
      new (&u_.object) ObjectRef(o.u_.object);
      break;
    case Kind::Method:
      new (&u_.method) MethodRef(o.u_.method);
      break;
  }
}

// Leaves kind_ as it was, so the caller must give the value a new content or kind before destroy
// could run again, or the reference would be released twice.
void Value::destroy() {
  switch (kind_) {
    case Kind::None:
    case Kind::Dec:
      break;
    case Kind::Int:
      u_.big.~Ref();
      break;
    case Kind::Str:
      u_.text.~Text();
      break;
    case Kind::Table:
      u_.table.~TableRef();
      break;
    case Kind::Func:
      u_.func.~FunctionRef();
      break;
    case Kind::Builtin:
      u_.builtin.~BuiltinRef();
      break;
    case Kind::Module:
      u_.module.~ModuleRef();
      break;
    case Kind::Object:
      u_.object.~ObjectRef();
      break;
    case Kind::Method:
      u_.method.~MethodRef();
      break;
  }
}

// Null for numbers, texts and none, which have no identity of their own; values_equal settles
// those by content before it asks.
const void* Value::identity() const {
  switch (kind()) {
    case Kind::Table:
      return as_table().address();
    case Kind::Func:
      return as_func().address();
    case Kind::Builtin:
      return as_builtin().address();
    case Kind::Module:
      return as_module().address();
    case Kind::Object:
      return as_object().address();
    case Kind::Method:
      return as_method().address();
    default:
      return nullptr;
  }
}

bool values_equal(const Value& a, const Value& b) {
  if (a.is_int()) {
    if (b.is_int()) return a.as_int() == b.as_int();
    // Both mixed cases ask the integer's side, so the order of the operands does not change the
    // answer.
    if (b.is_dec()) return a.as_int().compare_double(b.as_dec()) == 0;
    return false;
  }
  if (a.is_dec()) {
    // As doubles compare: a NaN differs even from itself, and -0.0 equals 0.0.
    if (b.is_dec()) return a.as_dec() == b.as_dec();
    if (b.is_int()) return b.as_int().compare_double(a.as_dec()) == 0;
    return false;
  }
  if (a.is_str()) return b.is_str() && a.as_str() == b.as_str();
  if (a.is_none()) return b.is_none();
  // Only kinds held by reference get here: two tables with the same entries are still different
  // values.
  return a.kind() == b.kind() && a.identity() == b.identity();
}

// Takes the shortest digits that read back as the same double, then sets the point itself. The
// result shows a point or an exponent unless it is nan or inf.
void append_double(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "nan";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "inf" : "-inf";
    return;
  }
  // -0.0 also compares equal to 0, so only the sign bit tells them apart.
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
  // Room enough: the shortest form of a double has at most 17 digits.
  char digits[32];
  size_t nd = 0;
  for (char c : sci.substr(0, e))
    if (c != '.') digits[nd++] = c;
  int exp = 0;
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  // Plain notation from 0.0001 up to below 1e16; beyond either end an exponent is shorter to read.
  if (exp >= -4 && exp <= 15) {
    if (exp < 0) {
      // 1.2e-4 has digits 12 and exp -4: three zeros after the point give 0.00012.
      out += "0.";
      out.append(static_cast<size_t>(-exp - 1), '0');
      out.append(digits, nd);
    } else if (static_cast<size_t>(exp) + 1 >= nd) {
      // 1.5e3 has digits 15 and exp 3: two zeros fill up to the point, giving 1500.0.
      out.append(digits, nd);
      out.append(static_cast<size_t>(exp) + 1 - nd, '0');
      out += ".0";
    } else {
      // 1.25e1 has digits 125 and exp 1: two go before the point, giving 12.5.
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
  // The exponent has at least two digits: 5e-05.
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

// The number must be an Int or a Dec: whatever is not a Dec is read as an integer.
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
  // mpz_sizeinbase may be one too high and leaves out the sign and the closing NUL, hence the 2
  // and the cut to the real length afterwards.
  out.resize(old + mpz_sizeinbase(z, 10) + 2);
  mpz_get_str(out.data() + old, 10, z);
  out.resize(old + std::char_traits<char>::length(out.data() + old));
}

std::string format_number(const Value& number) {
  std::string out;
  append_number(out, number);
  return out;
}

// A quote byte never occurs inside a longer UTF-8 sequence, so going byte by byte is enough: it's
// becomes 'it\'s'.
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
