// The math module: the C library's double functions with the language's domain errors.
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "base/failures.h"
#include "builtins/args.h"
#include "builtins/modules.h"

namespace tarnel {

namespace {

constexpr double kPi = std::numbers::pi;
// Computed once from the double pi, as the conversions are defined.
constexpr double kDegPerRad = 180.0 / kPi;
constexpr double kRadPerDeg = kPi / 180.0;

Failure domain_error(const LogRef& log, const PosRef& at) {
  return fail(log, "math domain error", at);
}

[[noreturn]] void host_failure(std::string_view member, std::string_view what) {
  std::string msg = "math.";
  msg += member;
  msg += ": ";
  msg += what;
  throw HostFailure(msg);
}

// An integer argument as a double; one beyond the double range is a host failure.
double as_double(const Value& v, std::string_view member) {
  if (v.is_dec()) return v.as_dec();
  std::optional<double> d = v.as_int().to_double();
  if (!d) host_failure(member, "integer too large to convert to a decimal");
  return *d;
}

// The exact integer value of a whole double; infinities and NaN have none.
Integer whole_to_integer(double d, std::string_view member) {
  if (std::isinf(d)) host_failure(member, "cannot convert an infinity to an integer");
  if (std::isnan(d)) host_failure(member, "cannot convert nan to an integer");
  return Integer::from_double(d);
}

// A logarithm of a positive integer of any size: beyond the double range through n = m * 2^e.
double log_of_integer(const Integer& n, double (*log_fn)(double), double log_of_two) {
  if (std::optional<double> d = n.to_double()) return log_fn(*d);
  long exp2 = 0;
  double mant = mpz_get_d_2exp(&exp2, n.to_mpz().get_mpz_t());
  return log_fn(mant) + static_cast<double>(exp2) * log_of_two;
}

// What a one-argument member computes: a value, or a domain error.
struct Computed {
  double value;
  bool domain = false;
};
using DecimalFn = Computed (*)(double x, std::string_view member);

// The shared steps of the members that take one number and give a decimal.
Result<Token> decimal_member(std::vector<Token>& args, const LogRef& log, std::string_view member,
                             DecimalFn fn) {
  const Token& x = args[0];
  CHECK(expect_type(x, TokType::Num, log, member, kMustBeNumber, x.pos));
  Computed c = fn(as_double(x.value, member), member);
  if (c.domain) return domain_error(log, x.pos);
  return Token::number(Value(c.value), x.pos);
}

// The same for the two-number members; a wrong second argument is reported at the first.
using DecimalFn2 = Computed (*)(double a, double b, std::string_view member);
Result<Token> decimal_member2(std::vector<Token>& args, const LogRef& log, std::string_view member,
                              DecimalFn2 fn) {
  const Token& a = args[0];
  CHECK(expect_type(a, TokType::Num, log, member, kMustBeNumber, a.pos));
  CHECK(expect_type(args[1], TokType::Num, log, member, kMustBeNumber, a.pos));
  Computed c = fn(as_double(a.value, member), as_double(args[1].value, member), member);
  if (c.domain) return domain_error(log, a.pos);
  return Token::number(Value(c.value), a.pos);
}

// A finite argument whose result leaves the double range.
Computed checked_range(double x, double r, std::string_view member) {
  if (std::isinf(r) && std::isfinite(x)) host_failure(member, "math range error");
  return {r};
}

// sin, cos and tan: an infinite angle is a domain error.
template <auto fn>
Computed angle(double x, std::string_view) {
  if (std::isinf(x)) return {0, true};
  return {fn(x)};
}

// exp, cosh and sinh: they grow past the double range.
template <auto fn>
Computed growing(double x, std::string_view member) {
  return checked_range(x, fn(x), member);
}

// A pair of numbers handed back as the table {0 = first, 1 = second}.
Token pair_table(Value first, Value second, const PosRef& at) {
  auto t = make_table();
  t->add(std::move(first));
  t->add(std::move(second));
  return Token::table(t, at);
}

// One generator for the process, seeded at its first draw: most scripts never draw.
std::mt19937_64 make_generator() {
  std::seed_seq::result_type seed[4];
  try {
    std::random_device dev;
    for (auto& s : seed) s = dev();
  } catch (const std::exception&) {
    auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    for (auto& s : seed) s = static_cast<std::seed_seq::result_type>(now >>= 7);
  }
  std::seed_seq seq(std::begin(seed), std::end(seed));
  return std::mt19937_64(seq);
}
std::mt19937_64& generator() {
  static std::mt19937_64 g = make_generator();
  return g;
}

// A uniform integer from 0 to width - 1, for a width of any size.
Integer draw_below(const Integer& width) {
  if (width.is_small()) {
    std::uniform_int_distribution<uint64_t> dist(0, static_cast<uint64_t>(width.small()) - 1);
    return Integer(static_cast<int64_t>(dist(generator())));
  }
  const mpz_class w = width.to_mpz();
  const size_t bits = mpz_sizeinbase(w.get_mpz_t(), 2);
  const size_t words = (bits + 63) / 64;
  std::vector<uint64_t> buf(words);
  mpz_class r;
  // Rejection sampling over exactly `bits` bits keeps the draw uniform.
  do {
    for (auto& word : buf) word = generator()();
    if (bits % 64) buf.back() &= (uint64_t(1) << (bits % 64)) - 1;
    mpz_import(r.get_mpz_t(), words, -1, sizeof(uint64_t), 0, 0, buf.data());
  } while (r >= w);
  return Integer(std::move(r));
}

// A bound of random as an integer; nullopt for a fraction or NaN (the "value error").
std::optional<Integer> bound_of(const Value& v) {
  if (v.is_int()) return v.as_int();
  double d = v.as_dec();
  if (std::isinf(d)) host_failure("random", "cannot convert an infinity to an integer");
  if (std::isnan(d) || d != std::trunc(d)) return std::nullopt;
  return Integer::from_double(d);
}

TARNEL_BUILTIN(execute__math__abs) {
  const Token& x = args[0];
  CHECK(expect_type(x, TokType::Num, log, "abs", kMustBeNumber, x.pos));
  if (x.value.is_dec()) return Token::number(Value(std::fabs(x.value.as_dec())), x.pos);
  const Integer& i = x.value.as_int();
  return Token::number(Value(i.sign() < 0 ? -i : i), x.pos);
}

TARNEL_BUILTIN(execute__math__acos) {
  return decimal_member(args, log, "acos", [](double x, std::string_view) -> Computed {
    if (std::fabs(x) > 1) return {0, true};
    return {std::acos(x)};
  });
}

TARNEL_BUILTIN(execute__math__asin) {
  return decimal_member(args, log, "asin", [](double x, std::string_view) -> Computed {
    if (std::fabs(x) > 1) return {0, true};
    return {std::asin(x)};
  });
}

TARNEL_BUILTIN(execute__math__atan) {
  return decimal_member(args, log, "atan",
                        [](double x, std::string_view) -> Computed { return {std::atan(x)}; });
}

TARNEL_BUILTIN(execute__math__atan2) {
  return decimal_member2(args, log, "atan2", [](double y, double x, std::string_view) -> Computed {
    return {std::atan2(y, x)};
  });
}

// ceil and floor: integers unchanged, decimals to the exact integer of the rounded double.
Result<Token> rounding_member(std::vector<Token>& args, const LogRef& log, std::string_view member,
                              double (*round_fn)(double)) {
  const Token& x = args[0];
  CHECK(expect_type(x, TokType::Num, log, member, kMustBeNumber, x.pos));
  if (x.value.is_int()) return Token::number(x.value, x.pos);
  double d = x.value.as_dec();
  if (std::isnan(d)) return domain_error(log, x.pos);
  return Token::number(Value(whole_to_integer(round_fn(d), member)), x.pos);
}

TARNEL_BUILTIN(execute__math__ceil) {
  return rounding_member(args, log, "ceil", [](double d) { return std::ceil(d); });
}

TARNEL_BUILTIN(execute__math__cos) {
  return decimal_member(args, log, "cos", angle<[](double x) { return std::cos(x); }>);
}

TARNEL_BUILTIN(execute__math__cosh) {
  return decimal_member(args, log, "cosh", growing<[](double x) { return std::cosh(x); }>);
}

TARNEL_BUILTIN(execute__math__deg) {
  return decimal_member(args, log, "deg",
                        [](double x, std::string_view) -> Computed { return {x * kDegPerRad}; });
}

TARNEL_BUILTIN(execute__math__exp) {
  return decimal_member(args, log, "exp", growing<[](double x) { return std::exp(x); }>);
}

TARNEL_BUILTIN(execute__math__floor) {
  return rounding_member(args, log, "floor", [](double d) { return std::floor(d); });
}

TARNEL_BUILTIN(execute__math__fmod) {
  return decimal_member2(args, log, "fmod", [](double x, double y, std::string_view) -> Computed {
    if (!std::isnan(x) && !std::isnan(y) && (y == 0 || std::isinf(x))) return {0, true};
    return {std::fmod(x, y)};
  });
}

TARNEL_BUILTIN(execute__math__frexp) {
  const Token& x = args[0];
  CHECK(expect_type(x, TokType::Num, log, "frexp", kMustBeNumber, x.pos));
  double d = as_double(x.value, "frexp");
  if (d == 0 || !std::isfinite(d)) return pair_table(Value(d), Value(int64_t(0)), x.pos);
  int e = 0;
  double m = std::frexp(d, &e);
  return pair_table(Value(m), Value(int64_t(e)), x.pos);
}

TARNEL_BUILTIN(execute__math__ldexp) {
  const Token& m = args[0];
  const Token& e = args[1];
  CHECK(expect_type(m, TokType::Num, log, "ldexp", kMustBeNumber, m.pos));
  CHECK(expect_type(e, TokType::Num, log, "ldexp", kMustBeNumber, m.pos));
  double mant = as_double(m.value, "ldexp");
  if (!e.value.is_int()) host_failure("ldexp", "the exponent must be an integer");
  if (mant == 0 || !std::isfinite(mant)) return Token::number(Value(mant), m.pos);
  // Past these exponents every finite mantissa overflows or vanishes; the clamp keeps int range.
  const Integer& exp = e.value.as_int();
  int shift = compare(exp, Integer(4000)) > 0    ? 4000
              : compare(exp, Integer(-4000)) < 0 ? -4000
                                                 : static_cast<int>(exp.small());
  double r = std::ldexp(mant, shift);
  if (std::isinf(r)) host_failure("ldexp", "math range error");
  return Token::number(Value(r), m.pos);
}

// log and log10 take integers of any size without a detour through a double.
Result<Token> log_member(std::vector<Token>& args, const LogRef& log, std::string_view member,
                         double (*log_fn)(double), double log_of_two) {
  const Token& x = args[0];
  CHECK(expect_type(x, TokType::Num, log, member, kMustBeNumber, x.pos));
  double r;
  if (x.value.is_int()) {
    const Integer& i = x.value.as_int();
    if (i.sign() <= 0) return domain_error(log, x.pos);
    r = log_of_integer(i, log_fn, log_of_two);
  } else {
    double d = x.value.as_dec();
    if (d <= 0) return domain_error(log, x.pos);
    r = log_fn(d);
  }
  return Token::number(Value(r), x.pos);
}

TARNEL_BUILTIN(execute__math__log) {
  return log_member(
      args, log, "log", [](double d) { return std::log(d); }, std::numbers::ln2);
}

TARNEL_BUILTIN(execute__math__log10) {
  return log_member(
      args, log, "log10", [](double d) { return std::log10(d); },
      // ln 2 / ln 10 is an ulp off log10(2), which shows in the logarithms of large powers of ten.
      std::log10(2.0));
}

TARNEL_BUILTIN(execute__math__modf) {
  const Token& x = args[0];
  CHECK(expect_type(x, TokType::Num, log, "modf", kMustBeNumber, x.pos));
  double d = as_double(x.value, "modf");
  double whole = 0;
  double frac = std::modf(d, &whole);
  return pair_table(Value(frac), Value(whole), x.pos);
}

TARNEL_BUILTIN(execute__math__rad) {
  return decimal_member(args, log, "rad",
                        [](double x, std::string_view) -> Computed { return {x * kRadPerDeg}; });
}

TARNEL_BUILTIN(execute__math__random) {
  const Token& m = args[0];
  const Token& n = args[1];
  CHECK(expect_type(m, TokType::Num, log, "random", kMustBeNumber, m.pos));
  CHECK(expect_type(n, TokType::Num, log, "random", kMustBeNumber, m.pos));
  std::optional<Integer> low = bound_of(m.value);
  if (!low) return fail(log, "value error", m.pos);
  // The upper end is n + 1 in n's own kind, so a huge decimal n stays n.
  Value end = n.value.is_int() ? Value(n.value.as_int() + Integer(1)) : Value(n.value.as_dec() + 1);
  std::optional<Integer> high = bound_of(end);
  if (!high) return fail(log, "value error", m.pos);
  Integer width = *high - *low;
  if (width.sign() <= 0) return fail(log, "value error", m.pos);
  return Token::number(Value(*low + draw_below(width)), m.pos);
}

TARNEL_BUILTIN(execute__math__round) {
  const Token& x = args[0];
  CHECK(expect_type(x, TokType::Num, log, "round", kMustBeNumber, x.pos));
  if (x.value.is_int()) return Token::number(x.value, x.pos);
  // nearbyint rounds halfway cases to even under the default rounding mode.
  return Token::number(Value(whole_to_integer(std::nearbyint(x.value.as_dec()), "round")), x.pos);
}

TARNEL_BUILTIN(execute__math__sin) {
  return decimal_member(args, log, "sin", angle<[](double x) { return std::sin(x); }>);
}

TARNEL_BUILTIN(execute__math__sinh) {
  return decimal_member(args, log, "sinh", growing<[](double x) { return std::sinh(x); }>);
}

TARNEL_BUILTIN(execute__math__sqrt) {
  return decimal_member(args, log, "sqrt", [](double x, std::string_view) -> Computed {
    if (x == 0) return {0.0};
    if (x < 0 && std::isfinite(x)) return {0, true};
    return {std::pow(x, 0.5)};
  });
}

TARNEL_BUILTIN(execute__math__tan) {
  return decimal_member(args, log, "tan", angle<[](double x) { return std::tan(x); }>);
}

TARNEL_BUILTIN(execute__math__tanh) {
  return decimal_member(args, log, "tanh",
                        [](double x, std::string_view) -> Computed { return {std::tanh(x)}; });
}

const BuiltinDef kMembers[] = {
    {"abs", {"x"}, execute__math__abs},
    {"acos", {"x"}, execute__math__acos},
    {"asin", {"x"}, execute__math__asin},
    {"atan", {"x"}, execute__math__atan},
    {"atan2", {"y", "x"}, execute__math__atan2},
    {"ceil", {"x"}, execute__math__ceil},
    {"cos", {"x"}, execute__math__cos},
    {"cosh", {"x"}, execute__math__cosh},
    {"deg", {"x"}, execute__math__deg},
    {"exp", {"x"}, execute__math__exp},
    {"floor", {"x"}, execute__math__floor},
    {"fmod", {"x", "y"}, execute__math__fmod},
    {"frexp", {"x"}, execute__math__frexp},
    {"ldexp", {"m", "e"}, execute__math__ldexp},
    {"log", {"x"}, execute__math__log},
    {"log10", {"x"}, execute__math__log10},
    {"modf", {"x"}, execute__math__modf},
    {"rad", {"x"}, execute__math__rad},
    {"random", {"m", "n"}, execute__math__random},
    {"round", {"x"}, execute__math__round},
    {"sin", {"x"}, execute__math__sin},
    {"sinh", {"x"}, execute__math__sinh},
    {"sqrt", {"x"}, execute__math__sqrt},
    {"tan", {"x"}, execute__math__tan},
    {"tanh", {"x"}, execute__math__tanh},
};

void add_pi(Table& module) { module.setMethod("pi", Value(kPi)); }

}  // namespace

const ModuleDef* math_module() {
  static const ModuleDef def{"math", kMembers, add_pi};
  return &def;
}

}  // namespace tarnel
