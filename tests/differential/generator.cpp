#include "differential/generator.h"

#include <cctype>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace tarnel::difftest {

namespace {

using Toks = std::vector<std::string>;

// A line end inside a statement: the statement goes on below.
const std::string kBreak = "\n";

// What an expression gives, as far as the generator knows; Nothing is a give of nothing.
enum class Kind { Num, Str, Tab, Any, Nothing };

struct Func {
  std::string name;
  std::vector<Kind> params;
  Kind gives;
};

struct Line {
  int indent = 0;
  Toks toks;
  bool simple = true;  // one statement without a block: it may join others on one line
  bool fixed = false;  // no fault goes into it: the start of every script, a loop's guard
};
using Lines = std::vector<Line>;

// Where the statement being made stands.
struct Place {
  bool in_func = false;
  bool exec = false;  // inside an exec text or a module: only harmless assignments
  int loops = 0;      // loops around it in its body
  int blocks = 0;     // blocks around it in its body
  std::vector<std::pair<std::string, Kind>> params;
  Kind gives = Kind::Any;  // what the function around it gives
  size_t callable = 0;     // how many of funcs_ it may call: those made before it
};

// Numbers bound once at the start and never rebound, so that nothing grows without bound.
const std::vector<std::string> kFixedNums = {"neg", "big", "dec", "inf", "nan", "nz", "hd", "tiny"};
// Numbers assigned outside loops only.
const std::vector<std::string> kFreeNums = {"a", "b", "c"};
// Read anywhere, changed in loops only by adding: acc, i (and the text out).
const std::vector<std::string> kPoolNums = {"acc", "i"};
const std::vector<std::string> kFixedStrs = {"u", "e", "empty"};
const std::vector<std::string> kUnbound = {"zz", "nope", "q"};
const std::vector<std::string> kTables = {"t", "m", "deep"};

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed * 0x9e3779b97f4a7c15ULL + 0x2545f4914f6cdd1dULL) {}

  Script script() {
    Script result;
    Lines lines;
    prelude(lines);
    const int statements = 4 + int(pick(18));
    for (int n = 0; n < statements; ++n) statement(lines, 0);
    if (chance(15)) mutate(lines);
    if (chance(3)) mutate(lines);
    result.main = join(lines);
    result.modules = std::move(modules_);
    return result;
  }

 private:
  // ---- randomness

  size_t pick(size_t n) { return n ? size_t(rng_() % n) : 0; }
  bool chance(int percent) { return int(pick(100)) < percent; }
  const std::string& one_of(const std::vector<std::string>& v) { return v[pick(v.size())]; }
  std::string one_of(std::initializer_list<const char*> v) { return v.begin()[pick(v.size())]; }
  static void add(Toks& to, const Toks& from) { to.insert(to.end(), from.begin(), from.end()); }
  // An index drawn with the given weights.
  size_t weighted(std::initializer_list<int> weights) {
    int total = 0;
    for (int w : weights) total += w;
    int roll = int(pick(size_t(total)));
    size_t k = 0;
    for (int w : weights) {
      if (roll < w) return k;
      roll -= w;
      ++k;
    }
    return k;
  }
  // How deeply an expression nests: mostly flat, now and then deeper.
  int depth() { return int(weighted({50, 35, 15})); }

  // ---- literals

  std::string digits(size_t n) {
    std::string s(1, char('1' + pick(9)));
    while (s.size() < n) s += char('0' + pick(10));
    return s;
  }

  std::string int_literal() {
    switch (pick(12)) {
      case 0:
        return "0";
      case 1:
        return "007";
      case 2:
        return digits(chance(10) ? 300 + pick(100) : 19 + pick(25));
      case 3:
        return one_of(
            {"9223372036854775807", "9223372036854775808", "18446744073709551616", "4294967296"});
      default:
        return std::to_string(pick(13));
    }
  }

  std::string dec_literal() {
    switch (pick(14)) {
      case 0:
        return "0." + std::string(pick(30), '0') + std::to_string(1 + pick(9));
      case 1:
        return "1" + std::string(300 + pick(20), '0') + ".0";
      case 2:
        return digits(16 + pick(6)) + ".0";
      case 3:
        return std::to_string(pick(20)) + ".";
      default:
        return one_of({"0.5", "1.5", "2.0", "0.1", "0.2", "3.25", "0.0", "2.5",
                       "1000000000000000.0", "0.0001", "0.00001", "123456789.125", "7.75"});
    }
  }

  std::string text_literal() {
    const bool dq = chance(70);
    static const std::vector<std::string> pieces = {
        "a",    "b",   "ab",   "hello", " ",   ",",   "é",   "名", "ß",  "\\n", "\\t",
        "\\\\", "\\'", "\\\"", "\\r",   "\\b", "\\x", "1",   "-",  "#",  "$(",  "|",
        "0.5",  "{",   "x y",  "A",     "3",   "   ", "Ünï", "+",  "()", "=="};
    std::string s(1, dq ? '"' : '\'');
    const size_t n = pick(4);
    for (size_t k = 0; k < n; ++k) {
      if (chance(4)) {
        s += dq ? "'" : "\"";  // the other quote needs no escape
      } else if (chance(1)) {
        s += "\n";  // a text spans lines
      } else {
        s += one_of(pieces);
      }
    }
    s += dq ? '"' : '\'';
    return s;
  }

  // A text literal holding code, for exec.
  static std::string quoted(const std::string& code) {
    std::string s = "\"";
    for (char ch : code) {
      if (ch == '\\' || ch == '"') {
        s += '\\';
        s += ch;
      } else if (ch == '\n') {
        s += "\\n";
      } else {
        s += ch;
      }
    }
    return s + "\"";
  }

  // ---- names

  // The names holding the kind: the everyday ones first, then the odd ones.
  std::string name_of(Kind k) {
    std::vector<std::string> common, odd;
    if (k == Kind::Num) {
      common = kFreeNums;
      if (!no_pool_) common.insert(common.end(), kPoolNums.begin(), kPoolNums.end());
      odd = kFixedNums;
    } else if (k == Kind::Str) {
      common = {"s"};
      if (!no_pool_) common.push_back("out");
      odd = kFixedStrs;
    } else {
      common = kTables;
      odd = {"r", "args", "helper"};
    }
    for (const auto& [name, kind] : place_.params)
      if (kind == k) common.push_back(name);
    return chance(k == Kind::Tab ? 97 : 75) ? one_of(common) : one_of(odd);
  }

  // A function made so far that gives the kind (for Any: any kind, but seldom nothing); null
  // when there is none.
  const Func* func_giving(Kind k) {
    const bool nothing = chance(1);
    std::vector<const Func*> found;
    for (size_t n = 0; n < place_.callable && n < funcs_.size(); ++n) {
      const Kind g = funcs_[n].gives;
      if (k == Kind::Any ? g != Kind::Nothing || nothing : g == k) found.push_back(&funcs_[n]);
    }
    return found.empty() ? nullptr : found[pick(found.size())];
  }

  // ---- expressions

  // A line end may stand inside a bracket of an assignment or give value, outside calls.
  bool may_break() const { return breaks_ok_ && open_brackets_ > 0 && in_bars_ == 0; }

  template <class Make>
  Toks in_parens(Make make) {
    ++open_brackets_;
    Toks t = {"("};
    add(t, make());
    t.push_back(")");
    --open_brackets_;
    return t;
  }

  // Calls between bars do not nest, so inside one no other call is made (but by mistake).
  // The entries of a table literal and the values of a give are split at every comma, also
  // inside a call, so calls stand there only now and then.
  bool calls_allowed() { return (in_bars_ == 0 && (split_ == 0 || chance(15))) || chance(1); }

  Toks bars(const std::string& callee, const std::vector<Toks>& args) {
    Toks t = {"|", callee};
    for (size_t n = 0; n < args.size(); ++n) {
      if (n) t.push_back(",");
      add(t, args[n]);
    }
    t.push_back("|");
    return t;
  }

  // The argument list of a call: one value per parameter, now and then one too few or many.
  std::vector<Toks> arguments(const std::vector<Kind>& kinds, int depth) {
    ++in_bars_;
    std::vector<Toks> args;
    size_t n = kinds.size();
    if (chance(6)) n = n ? n - 1 : 1;
    if (chance(4)) ++n;
    for (size_t k = 0; k < n; ++k)
      args.push_back(value(k < kinds.size() ? kinds[k] : Kind::Any, depth));
    --in_bars_;
    return args;
  }

  // An argument for f: rec takes small numbers only, to stay cheap.
  Toks argument(const Func& f, Kind k, int depth) {
    return f.name == "rec" ? small_number() : value(k, depth);
  }

  Toks user_call(const Func& f, int depth) {
    if (f.name == "rec") return bars(f.name, {small_number()});
    return bars(f.name, arguments(f.params, depth));
  }

  // A small number argument: rec and fib stay cheap unless they are meant to hit the limit.
  Toks small_number() {
    if (chance(1)) return {one_of({"big", "nan", "inf"})};
    if (chance(3)) return {one_of({"\"x\"", "2.5", "neg", "- 1", "1.5"})};
    return {std::to_string(pick(9))};
  }

  Toks num_call(int depth) {
    ++in_bars_;
    Toks t;
    switch (pick(19)) {
      case 0:
        t = bars("len", {chance(60) ? str_value(depth) : Toks{name_of(Kind::Tab)}});
        break;
      case 1:
        t = bars("math." + one_of({"abs", "floor", "ceil", "round", "sin", "cos", "deg", "rad",
                                   "tanh", "atan", "exp"}),
                 {num_value(depth)});
        break;
      case 17:
        // The table members that give a value: what they take out, or whether it was there.
        if (chance(40))
          t = bars("table.delattr", {{"m"}, {one_of({"\"k\"", "\"new\"", "\"x\""})}});
        else if (chance(50))
          t = bars("table.getattr", {{"m"}, {one_of({"\"x\"", "\"k\"", "\"y\""})}});
        else
          t = bars("table.remove", {{"t"}, {std::to_string(5 + pick(5))}});
        break;
      case 16:
        // Mostly inside the domain.
        t = bars("math." + one_of({"sqrt", "log", "log10"}),
                 {chance(85) ? Toks{one_of({"a", "big", "dec", "tiny", "hd", "2", "0.5", "inf"})}
                             : num_value(depth)});
        break;
      case 2:
        t = bars("math." + one_of({"fmod", "atan2"}), {num_value(depth), num_value(depth)});
        break;
      case 3:
        t = bars("math.ldexp", {num_value(depth), {std::to_string(pick(70))}});
        break;
      case 4:
        t = bars("tonum",
                 {chance(70) ? Toks{chance(95) ? one_of({"\"42\"", "\" 3.5 \"", "\"5 apples\"",
                                                         "'007'", "\"1.\""})
                                               : one_of({"\"-5\"", "\"abc\"", "\"\""})}
                             : num_value(depth)});
        break;
      case 5:
        t = bars("string.count", {str_value(depth), str_value(depth)});
        break;
      case 6:
        t = bars("table.isvaluein", {value(Kind::Any, depth), {name_of(Kind::Tab)}});
        break;
      case 7:
        t = bars("rec", {small_number()});
        break;
      case 8:
        t = bars("fib", {small_number()});
        break;
      case 9:
        t = bars("math.random", {{"3"}, {"3"}});
        break;
      case 10:
        // Calls through member chains: tables down to a function, or to something else.
        if (chance(40))
          t = bars("deep.inner.f", {num_value(depth)});
        else if (has_member_ || chance(90))
          t = bars(has_member_ ? "m.g" : "deep.inner.f", {num_value(depth)});
        else
          t = bars(one_of({"m.x", "m.sub.k", "m.sub", "t", "m.missing.g", "deep.inner"}), {{"1"}});
        break;
      default: {
        --in_bars_;
        const Func* f = func_giving(chance(97) ? Kind::Num : Kind::Nothing);
        if (f) return user_call(*f, depth);
        ++in_bars_;
        t = bars("len", {{name_of(Kind::Tab)}});
      }
    }
    --in_bars_;
    return t;
  }

  Toks str_call(int depth) {
    ++in_bars_;
    Toks t;
    switch (pick(12)) {
      case 0:
        t = bars("tostr", {value(Kind::Any, depth)});
        break;
      case 1:
        t = bars("type", {value(Kind::Any, depth)});
        break;
      case 2:
        t = bars("string." + one_of({"upper", "lower", "reverse"}), {str_value(depth)});
        break;
      case 3:
        t = bars("string.sub", {str_value(depth), small_index(), small_index()});
        break;
      case 4:
        t = bars("string.getchar",
                 {str_value(depth), chance(80) ? Toks{one_of({"0", "1", "- 1"})} : small_index()});
        break;
      case 5:
        t = bars("string.replace", {str_value(depth), {text_literal()}, {text_literal()}});
        break;
      case 6:
        t = bars("tostr", {{name_of(Kind::Tab)}});
        break;
      default: {
        --in_bars_;
        const Func* f = func_giving(Kind::Str);
        if (f) return user_call(*f, depth);
        ++in_bars_;
        t = bars("tostr", {num_value(depth)});
      }
    }
    --in_bars_;
    return t;
  }

  Toks small_index() {
    if (chance(15)) return {one_of({"a", "i", "neg", "big", "1.5", "\"1\""})};
    Toks t;
    const int n = int(pick(9)) - 3;
    if (n < 0) t.push_back("-");
    t.push_back(std::to_string(n < 0 ? -n : n));
    return t;
  }

  // A number atom; strict where a text would make a repetition of unknown size (next to *).
  Toks num_atom(int depth, bool strict) {
    const int inner = depth > 0 ? depth - 1 : 0;
    switch (weighted({20, 6, 30, 2, 8, 6, 12, 4, 1, 1, 2, 1})) {
      case 0:
        return {chance(85) ? std::to_string(1 + pick(12)) : int_literal()};
      case 1:
        return {dec_literal()};
      case 2:
        return {name_of(Kind::Num)};
      case 3:
        return {one_of(kUnbound)};
      case 4:
        if (depth > 0) return in_parens([&] { return arith(inner); });
        return {name_of(Kind::Num)};
      case 5: {
        static const std::vector<Toks> signs = {{"-"}, {"+"}, {"-"}, {"-", "-"}, {"-", "+"}};
        Toks t = signs[pick(signs.size())];
        add(t, num_atom(inner, strict));
        return t;
      }
      case 6:
        if (calls_allowed()) return num_call(inner);
        return {name_of(Kind::Num)};
      case 7:
        // A comparison inside arithmetic counts as 1 or 0.
        if (depth > 0) return in_parens([&] { return condition(inner); });
        return in_parens([&] { return compare(0); });
      case 8:
        if (!strict && chance(25)) return str_atom(0, true);
        return {name_of(Kind::Num)};
      case 9:
        // Two values side by side: the text of `a neg` is a subtraction.
        if (chance(50)) return {name_of(Kind::Num), one_of({"neg", "neg", "c", "nz", "neg", "a"})};
        return {name_of(Kind::Num), one_of({"neg", "- 1"})};
      case 10:
        return {one_of({"0", "nz", "a - a", "0.0", "big", "inf", "nan", "hd", "tiny"})};
      default:
        // A value before a parenthesis reads as a call in the expression text; and pairs in
        // parentheses, which compare but give no value of their own.
        if (chance(75)) return {name_of(Kind::Num)};
        if (chance(30)) return {name_of(Kind::Num), "(", "1", ")"};
        if (chance(50)) {
          Toks t = in_parens([&] { return Toks{name_of(Kind::Num), ",", name_of(Kind::Num)}; });
          t.push_back(comparison());
          add(t, in_parens([&] { return Toks{name_of(Kind::Num), ",", int_literal()}; }));
          return in_parens([&] { return t; });
        }
        if (chance(50)) return in_parens([&] { return Toks{name_of(Kind::Num), ","}; });
        return in_parens([&] { return Toks{"(", "1", ",", "2", ")", "*", "2"}; });
    }
  }

  // Numbers joined by + - * /, the operands of * never texts.
  Toks arith(int depth) {
    Toks t = term(depth);
    const size_t n = depth > 0 ? pick(3) : pick(2);
    for (size_t k = 0; k < n; ++k) {
      t.push_back(chance(55) ? "+" : "-");
      if (chance(3) && may_break()) t.push_back(kBreak);
      add(t, term(depth));
    }
    return t;
  }

  Toks term(int depth) {
    const size_t n = weighted({60, 30, 10});
    bool times = false;
    std::vector<std::string> ops;
    for (size_t k = 0; k < n; ++k) {
      ops.push_back(chance(60) ? "*" : "/");
      times = times || ops.back() == "*";
    }
    Toks t = num_atom(depth > 0 ? depth - 1 : 0, times);
    for (const std::string& op : ops) {
      t.push_back(op);
      if (op == "/")
        add(t, divisor());
      else
        add(t, num_atom(depth > 0 ? depth - 1 : 0, true));
    }
    return t;
  }

  // Mostly a divisor that is no zero.
  Toks divisor() {
    if (chance(1)) return {one_of({"0", "nz", "0.0", "zz", "i", "acc", "( a - a )"})};
    return {one_of({"2", "3", "4", "7", "10", "neg", "c", "dec", "big", "1.5", "0.5", "inf", "tiny",
                    "hd", "8.0", "( a + 1 )"})};
  }

  Toks str_atom(int depth, bool strict) {
    const int inner = depth > 0 ? depth - 1 : 0;
    switch (weighted({30, 28, 16, 5, 4, 1, 1})) {
      case 0:
        return {text_literal()};
      case 1:
        return {name_of(Kind::Str)};
      case 2:
        if (calls_allowed()) return str_call(inner);
        return {text_literal()};
      case 3:
        if (depth > 0) return in_parens([&] { return str_value(inner); });
        return {name_of(Kind::Str)};
      case 4:
        // Texts side by side join in the expression text.
        return {chance(50) ? name_of(Kind::Str) : text_literal(), text_literal()};
      case 5:
        if (!strict && chance(25)) return num_atom(0, true);
        return {text_literal()};
      default:
        if (chance(25)) return {one_of(kUnbound)};
        return {name_of(Kind::Str)};
    }
  }

  Toks str_value(int depth) {
    Toks t;
    const size_t n = 1 + pick(depth > 0 ? 3 : 2);
    for (size_t k = 0; k < n; ++k) {
      if (k) t.push_back("+");
      Toks piece = str_atom(depth > 0 ? depth - 1 : 0, false);
      if (chance(10)) {
        // A repetition, by a small count only.
        const std::string count = one_of({"0", "1", "2", "3", "neg", "- 1"});
        Toks rep;
        if (chance(50)) {
          rep = piece;
          rep.push_back("*");
          add(rep, {count});
        } else {
          rep = {count, "*"};
          add(rep, piece);
        }
        piece = rep;
      }
      add(t, piece);
    }
    return t;
  }

  Toks num_value(int depth) { return arith(depth); }

  std::string comparison() { return one_of({"==", "!=", "<", ">", "<=", ">="}); }

  Toks compare(int depth) {
    Toks t;
    switch (pick(6)) {
      case 0:
        t = str_value(depth);
        t.push_back(comparison());
        add(t, str_value(depth));
        return t;
      case 1:
        // A text never equals a number; ordering them is an error.
        t = str_value(depth);
        t.push_back(chance(95) ? one_of({"==", "!="}) : comparison());
        add(t, num_value(depth));
        return t;
      default:
        t = num_value(depth);
        t.push_back(comparison());
        add(t, num_value(depth));
        if (chance(25)) {
          t.push_back(comparison());
          add(t, num_value(depth));
        }
        return t;
    }
  }

  Toks truth(int depth) {
    switch (pick(5)) {
      case 0:
      case 1:
        return compare(depth);
      case 2:
        return str_value(depth);
      case 3:
        if (depth > 0) return in_parens([&] { return condition(depth - 1); });
        return num_value(0);
      default:
        return num_value(depth);
    }
  }

  Toks condition(int depth) {
    Toks t;
    if (chance(15)) t.push_back("!");
    if (chance(2)) t.push_back("!");
    add(t, truth(depth));
    const size_t n = pick(depth > 0 ? 3 : 2);
    for (size_t k = 0; k < n; ++k) {
      t.push_back(chance(50) ? "&&" : "||");
      if (chance(20)) t.push_back("!");
      add(t, truth(depth > 0 ? depth - 1 : 0));
    }
    return t;
  }

  Toks table_literal(int depth) {
    Toks t = {"{"};
    // Outside a whole value the commas of a literal split it (but now and then, by mistake).
    const bool several = (whole_ && in_bars_ == 0) || chance(3);
    const size_t n = chance(10) ? 0 : several ? 1 + pick(4) : 1;
    ++open_brackets_;
    ++split_;
    for (size_t k = 0; k < n; ++k) {
      if (k) {
        t.push_back(",");
        if (chance(10) && may_break()) t.push_back(kBreak);
      }
      if (chance(2)) t.push_back(",");  // an empty entry
      switch (pick(10)) {
        case 0:
          t.push_back(one_of({"x", "y", "name", "k", "sub", "list"}));
          t.push_back("=");
          break;
        case 1:
          t.push_back(text_literal());
          t.push_back("=");
          break;
        case 2:
          t.push_back(std::to_string(pick(6)));
          t.push_back("=");
          break;
        case 3:
          if (chance(5)) add(t, {one_of({"( 1 )", "1.5", "t"}), "="});
          break;
        default:
          break;
      }
      if (depth > 0 && chance(15))
        add(t, table_literal(depth - 1));
      else
        add(t, value(Kind::Any, depth > 0 ? depth - 1 : 0));
    }
    --open_brackets_;
    --split_;
    if (n && several && chance(10)) t.push_back(",");
    t.push_back("}");
    return t;
  }

  Toks index_value(int depth) {
    switch (pick(10)) {
      case 0:
        return num_value(depth);
      case 1:
        return {one_of({"big", "1.5", "\"k\"", "s", "i", "a", "neg", "nan", "zz"})};
      case 2:
        return {"|", "len", "t", "|", "-", "1"};
      case 3:
        return {"-", std::to_string(1 + pick(3))};
      case 4:
        return {text_literal()};
      default:
        return {std::to_string(pick(6))};
    }
  }

  // A path into the tables every script starts with, as it stands there (it may be gone
  // since), and the kind of what it reaches.
  std::pair<Toks, Kind> known_path() {
    switch (pick(12)) {
      case 0:
        return {{"t", "[", one_of({"0", "2", "4"}), "]"}, Kind::Num};
      case 1:
        return {{"t", "[", "1", "]", "[", one_of({"0", "1", "2", "-"}), "]"}, Kind::Str};
      case 2:
        return {{"t", "[", "3", "]", "[", std::to_string(pick(3)), "]"}, Kind::Num};
      case 3:
        return {{"t", "[", one_of({"\"k\"", "1"}), "]"}, Kind::Str};
      case 4:
        return {{"m", ".", one_of({"x", "y", "missing"})}, Kind::Num};
      case 5:
        if (chance(50)) return {{"m", ".", "sub", ".", "k"}, Kind::Num};
        return {{"m", ".", "sub", ".", "s"}, Kind::Str};
      case 6:
        return {{"m", ".", "list", "[", std::to_string(pick(4)), "]"}, Kind::Num};
      case 7:
        return {{"m", ".", "name", "[", one_of({"0", "1", "2", "-"}), "]"}, Kind::Str};
      case 8:
        return {{"deep", "[", "\"s\"", "]", "[", std::to_string(pick(5)), "]"}, Kind::Str};
      case 9:
        return {{"deep", ".", "inner", ".", "f"}, Kind::Nothing};
      case 10:
        return {{"math", ".", "pi"}, Kind::Num};
      default:
        return {{"m", ".", "sub", ".", "s", "[", "0", "]"}, Kind::Str};
    }
  }

  // An access chain after a table (or after something that is no table, by mistake), and
  // now and then the rest of an expression after it.
  Toks access(int depth) {
    Toks t;
    Kind reached = Kind::Any;
    if (chance(2)) {
      static const std::vector<Toks> faults = {{"t", "[", "1", "]", "[", "1.5", "]"},
                                               {"t", "[", "1", "]", "[", "9", "]"},
                                               {"deep", ".", "inner", ".", "f", "[", "0", "]"},
                                               {"math", ".", "sqrt", ".", "x"},
                                               {"m", ".", "name", ".", "x"},
                                               {"t", "[", "1", "]", ".", "x"},
                                               {"t", "[", "(", "]"},
                                               {"t", "[", "1", ")", "]"},
                                               {"t", "[", "(", "1", "}", "]"},
                                               {"t", "[", "0"},
                                               {"t", "."},
                                               {"t", ".", "1"}};
      t = faults[pick(faults.size())];
    } else if (chance(97)) {
      std::tie(t, reached) = known_path();
      // "[ -" stands for an index counted from the end.
      for (size_t k = 0; k + 1 < t.size(); ++k)
        if (t[k] == "-" && t[k + 1] == "]") t.insert(t.begin() + long(k) + 1, "1");
    } else {
      switch (pick(12)) {
        case 0:
          if (calls_allowed()) {
            t = chance(50) ? Toks{"|", "tab", "|"} : Toks{"|", "pair", "1", ",", "\"two\"", "|"};
            break;
          }
          [[fallthrough]];
        case 1:
          t = table_literal(depth > 0 ? depth - 1 : 0);
          break;
        case 2:
          t = {one_of({"s", "a", "f0", "print", "none", "math", "math", "string"})};
          break;
        default:
          t = {name_of(Kind::Tab)};
      }
      const size_t n = 1 + pick(3);
      for (size_t k = 0; k < n; ++k) {
        if (chance(40)) {
          t.push_back(".");
          t.push_back(one_of(
              {"x", "y", "name", "sub", "list", "k", "missing", "g", "pi", "f", "upper", "s"}));
        } else {
          t.push_back("[");
          add(t, index_value(depth > 0 ? depth - 1 : 0));
          t.push_back("]");
        }
      }
    }
    // The rest of the expression after the access, mostly fit for what it reached.
    if (reached == Kind::Nothing ? chance(5) : chance(45)) {
      if (chance(5)) reached = Kind::Any;
      switch (reached == Kind::Str ? pick(4) : reached == Kind::Num ? 2 + pick(4) : pick(7)) {
        case 0:
          t.push_back("+");
          add(t, chance(70) ? str_atom(0, true) : Toks{name_of(Kind::Str)});
          break;
        case 1:
          add(t, {"*", one_of({"2", "0", "3"})});
          break;
        case 2:
          add(t, {comparison(), reached == Kind::Str ? text_literal() : std::to_string(pick(4))});
          break;
        case 3:
          add(t, {chance(50) ? "&&" : "||", std::to_string(pick(2))});
          break;
        case 6:
          add(t, {"+", name_of(Kind::Tab)});
          break;
        default:
          t.push_back(chance(50) ? "+" : "-");
          add(t, num_value(0));
      }
    }
    return t;
  }

  // A value of the kind; for Any also tables, functions and accesses.
  Toks value(Kind k, int depth) {
    if (k == Kind::Num) return num_value(depth);
    if (k == Kind::Str) return str_value(depth);
    if (k == Kind::Tab) {
      if (chance(whole_ ? 40 : 10)) return table_literal(depth);
      if (chance(30) && calls_allowed()) {
        ++in_bars_;
        Toks c = chance(50)
                     ? bars("string.split", {str_value(0), {one_of({"\" \"", "\"\"", "\",\""})}})
                     : bars(one_of({"copy", "table.clone", "math.frexp", "math.modf"}),
                            {chance(50) ? Toks{name_of(Kind::Tab)} : num_value(0)});
        --in_bars_;
        return c;
      }
      if (chance(20)) return {"{", std::to_string(pick(9)), "}"};
      return {name_of(Kind::Tab)};
    }
    switch (pick(20)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
        return num_value(depth);
      case 5:
      case 6:
      case 7:
      case 8:
        return str_value(depth);
      case 9:
      case 10:
      case 11:
        return condition(depth);
      case 12:
      case 13:
        return access(depth);
      case 14:
        return table_literal(depth);
      case 15:
        return {one_of({"t", "m", "f0", "print", "math.sqrt", "v", "none", "len", "rec"})};
      case 16:
        if (calls_allowed()) {
          const Func* f = func_giving(Kind::Any);
          if (f) return user_call(*f, depth > 0 ? depth - 1 : 0);
        }
        return {"v"};
      case 17:
        return value(Kind::Tab, depth);
      case 18:
        for (const auto& [name, kind] : place_.params)
          if (kind == Kind::Any && chance(60)) return {name};
        return {"v"};
      default:
        return {one_of(kUnbound)};
    }
  }

  // ---- statements

  Line line(int indent, Toks toks) { return Line{indent, std::move(toks), true}; }

  // The value of a single assignment (whole) or of a give: line ends may stand inside its
  // brackets, and a table literal of several entries only in the first.
  Toks whole_value(Kind k, int depth, bool whole = true) {
    breaks_ok_ = true;
    whole_ = whole;
    Toks t = value(k, depth);
    breaks_ok_ = false;
    whole_ = false;
    return t;
  }

  void print_statement(Lines& out, int indent) {
    Toks t = {"print"};
    if (chance(3)) {
      out.push_back(line(indent, t));
      return;
    }
    add(t, value(Kind::Any, depth()));
    if (chance(8)) {
      t.push_back(",");
      add(t, value(Kind::Any, 0));
    }
    out.push_back(line(indent, t));
  }

  // A built-in call whose arguments are one token each, names or literals of either kind: the
  // assignments of such a call bind its value by a short way, which must refuse what the call
  // refuses.
  Toks one_token_call() {
    // Mostly texts, which every one of them takes.
    auto arg = [&] {
      const size_t k = pick(8);
      if (k < 3) return name_of(Kind::Str);
      if (k < 5) return text_literal();
      if (k == 5) return name_of(Kind::Tab);
      if (k == 6) return name_of(Kind::Num);
      return one_of({"\",\"", "\"\"", "1", "- 1"});
    };
    const std::string callee =
        one_of({"len", "string.upper", "string.reverse", "string.count", "string.split",
                "string.getchar", "string.sub", "string.replace"});
    const size_t n = callee == "string.sub" || callee == "string.replace" ? 3
                     : callee == "len" || callee == "string.upper" || callee == "string.reverse"
                         ? 1
                         : 2;
    std::vector<Toks> args;
    for (size_t i = 0; i < n; ++i) args.push_back({arg()});
    return bars(callee, args);
  }

  void assignment(Lines& out, int indent) {
    // In loops only the sink v takes new values; elsewhere the free names too.
    if (place_.loops > 0 || place_.exec) {
      no_pool_ = place_.loops > 0;
      Toks t = {place_.exec ? "ex" : "v", "="};
      if (chance(15) && calls_allowed())
        add(t, one_token_call());
      else
        add(t, whole_value(Kind::Any, depth()));
      no_pool_ = false;
      out.push_back(line(indent, t));
      return;
    }
    Toks t;
    switch (pick(6)) {
      case 0:
        t = {"s", "="};
        add(t, whole_value(Kind::Str, depth()));
        break;
      case 1:
        t = {"v", "="};
        add(t, whole_value(Kind::Any, depth()));
        break;
      case 2:
        if (!place_.params.empty()) {
          const auto& [name, kind] = place_.params[pick(place_.params.size())];
          t = {name, "="};
          add(t, whole_value(kind == Kind::Any ? Kind::Any : kind, 1));
          break;
        }
        [[fallthrough]];
      default:
        t = {one_of(kFreeNums), "="};
        add(t, whole_value(Kind::Num, depth()));
    }
    out.push_back(line(indent, t));
  }

  void compound(Lines& out, int indent) {
    Toks t;
    if (place_.exec) {
      // Never *=: an exec text may run in a loop, and ex may hold a text.
      t = {"ex", one_of({"+=", "-=", "/="}), std::to_string(1 + pick(4))};
    } else if (place_.loops > 0) {
      // Added to, never multiplied by what they hold: these stay small in any loop.
      no_pool_ = true;
      switch (pick(7)) {
        case 0:
          t = {"out", "+="};
          add(t, str_value(1));
          break;
        case 6: {
          // Counts added up: calls of one-token arguments among numbers.
          t = {"acc", chance(70) ? "+=" : "-="};
          const std::string arg = chance(50) ? name_of(Kind::Str) : name_of(Kind::Tab);
          add(t,
              chance(50) ? bars("len", {{arg}}) : bars("string.count", {{arg}, {text_literal()}}));
          if (chance(50)) add(t, {one_of({"+", "-"}), one_of({"1", "acc", "c", "neg"})});
          break;
        }
        case 1:
          t = {"acc", one_of({"*=", "/="}), one_of({"2", "3", "- 1", "0.5", "neg", "dec"})};
          break;
        case 2:
          t = {"out", "+=", text_literal()};
          break;
        case 3:
          // The name read and bound by one assignment, as a compound would.
          t = {"acc", "=", "acc", chance(70) ? "+" : "-"};
          add(t, num_value(1));
          break;
        default:
          t = {"acc", chance(70) ? "+=" : "-="};
          add(t, num_value(1));
      }
      no_pool_ = false;
    } else {
      switch (pick(8)) {
        case 0:
          t = {"s", "+="};
          add(t, str_value(1));
          break;
        case 1:
          t = {"s", "*=", one_of({"2", "3", "0"})};
          break;
        case 2:
          if (chance(90)) return compound(out, indent);
          // The wrong kind on purpose.
          t = chance(50) ? Toks{"s", one_of({"-=", "/="}), "1"} : Toks{"a", "+=", text_literal()};
          break;
        case 3:
          t = {"never", "+=", "1"};
          break;
        default:
          t = {one_of(kFreeNums), one_of({"+=", "-=", "*=", "/="})};
          add(t, num_value(1));
      }
    }
    out.push_back(line(indent, t));
  }

  // The values of a multiple assignment are split at every comma, also inside calls: they
  // hold none but now and then.
  void multiple(Lines& out, int indent) {
    if (place_.loops > 0 || place_.exec) return print_statement(out, indent);
    Toks t;
    const int saved_bars = in_bars_;
    if (chance(95)) ++in_bars_;
    switch (pick(4)) {
      case 0:
        t = {"a", ",", "b", "=", "b", ",", "a"};
        break;
      case 1:
        t = {"a", ",", "b", "="};
        add(t, num_value(0));
        if (chance(95)) {
          t.push_back(",");
          add(t, num_value(0));
        }
        if (chance(5)) add(t, {",", "1"});
        break;
      default:
        t = {"s", ",", "v", "="};
        add(t, str_value(0));
        t.push_back(",");
        add(t, value(Kind::Any, 1));
    }
    in_bars_ = saved_bars;
    out.push_back(line(indent, t));
  }

  // A body of statements one level further in.
  Lines body(int indent, int statements) {
    Lines b;
    Place saved = place_;
    ++place_.blocks;
    for (int n = 0; n < statements; ++n) statement(b, indent);
    place_ = saved;
    return b;
  }

  // A block: on one line when its statements allow, else over several.
  // lead goes first in the block, on the line of its header.
  void block(Lines& out, int indent, Toks header, const Lines& inner, const Lines* otherwise,
             const Toks& lead = {}) {
    bool flat = chance(40);
    for (const Line& l : inner) flat = flat && l.simple;
    if (otherwise)
      for (const Line& l : *otherwise) flat = flat && l.simple;
    if (flat) {
      Toks t = header;
      auto inline_body = [&](const Lines& b) {
        t.push_back("$(");
        add(t, lead);
        for (size_t n = 0; n < b.size(); ++n) {
          if (n || !lead.empty()) t.push_back(";");
          add(t, b[n].toks);
        }
        t.push_back(")");
      };
      inline_body(inner);
      if (otherwise) {
        t.push_back("else");
        inline_body(*otherwise);
      }
      out.push_back(Line{indent, t, false, !lead.empty()});
      return;
    }
    header.push_back("$(");
    add(header, lead);
    out.push_back(Line{indent, header, false, !lead.empty()});
    out.insert(out.end(), inner.begin(), inner.end());
    if (otherwise) {
      if (chance(3)) {
        // An else on the line after the ) is no part of the if.
        out.push_back(Line{indent, {")"}, false});
        out.push_back(Line{indent, {"else", "$("}, false});
      } else {
        out.push_back(Line{indent, {")", "else", "$("}, false});
      }
      out.insert(out.end(), otherwise->begin(), otherwise->end());
    }
    out.push_back(Line{indent, {")"}, false});
  }

  void if_statement(Lines& out, int indent) {
    Toks header = {"if"};
    add(header, condition(depth()));
    Lines inner = body(indent + 1, int(pick(4)));
    if (chance(45)) {
      Lines otherwise = body(indent + 1, int(pick(3)));
      block(out, indent, header, inner, &otherwise);
    } else {
      block(out, indent, header, inner, nullptr);
    }
  }

  void loop_statement(Lines& out, int indent) {
    Place saved = place_;
    if (chance(35)) {
      // An endless loop, held by a guard counting its passes.
      // The guard stands on the line of the loop, where no fault reaches it.
      const std::string guard = "g" + std::to_string(place_.loops);
      out.push_back(Line{indent, {guard, "=", "0"}, true, true});
      ++place_.loops;
      Lines inner = body(indent + 1, 1 + int(pick(3)));
      block(out, indent, {"loop"}, inner, nullptr,
            {guard, "+=", "1", ";", "if", guard, ">", std::to_string(1 + pick(3)), "$(", "stop",
             ")"});
    } else {
      Toks header = {"loop"};
      if (chance(95)) {
        header.push_back(std::to_string(pick(4)));
      } else {
        add(header,
            {one_of({"neg", "1 + 1", "zz", "|len \"ab\"|", "4 / 2", "\"3\"", "- 2", "( 2 )", "1.0",
                     "big - big", "t", "|len t| - 1", "|len t| + neg", "1.0 + |len t|"})});
      }
      ++place_.loops;
      Lines inner = body(indent + 1, 1 + int(pick(3)));
      block(out, indent, header, inner, nullptr);
    }
    place_ = saved;
  }

  void call_statement(Lines& out, int indent) {
    Toks t;
    switch (weighted({16, 8, 8, 5, has_member_ ? 6 : 1, 4, 5, 1, 30})) {
      case 0:
        t = {"table.append", "t", ","};
        add(t, value(chance(90) ? Kind::Num : Kind::Str, 0));
        break;
      case 1:
        t = {"table.set", "t", ",", chance(50) ? std::to_string(5 + pick(6)) : text_literal(), ","};
        add(t, value(Kind::Any, 0));
        break;
      case 2:
        t = {"table.setattr", "m", ",", chance(95) ? one_of({"\"x\"", "\"k\"", "\"new\""}) : "5",
             ","};
        add(t, num_value(0));
        break;
      case 3:
        t = {"table.remove", chance(95) ? "t" : one_of({"m", "s"}), ",",
             std::to_string(chance(10) ? pick(5) : 5 + pick(5))};
        break;
      case 4:
        t = {"m.g"};
        add(t, num_value(0));
        break;
      case 5:
        t = {"table.foreach", one_of({"m", "t", "deep"}), ",",
             chance(90) ? "each" : one_of({"len", "0"})};
        break;
      case 6:
        if (chance(30)) {
          t = {"len", name_of(Kind::Tab)};
          break;
        }
        t = {one_of({"tostr", "type", "copy"})};
        add(t, value(Kind::Any, 1));
        break;
      case 7:
        t = {one_of({"t[3]", "m.sub", "zz", "a", "m.g", "deep.inner.f"})};
        add(t, value(Kind::Any, 0));
        break;
      default: {
        const Func* f = func_giving(Kind::Any);
        if (!f) return print_statement(out, indent);
        t = {f->name};
        // Calls between bars may stand among the arguments of a call statement.
        std::vector<Toks> args;
        for (Kind k : f->params) args.push_back(argument(*f, k, 1));
        if (chance(5)) args.push_back({"extra"});
        for (size_t n = 0; n < args.size(); ++n) {
          if (n) t.push_back(",");
          add(t, args[n]);
        }
      }
    }
    out.push_back(line(indent, t));
  }

  void fcall_statement(Lines& out, int indent) {
    std::string callee;
    Toks args;
    ++in_bars_;
    switch (weighted({8, 12, 8, 1, 40})) {
      case 0:
        callee = "boom";
        args = {"{", std::to_string(pick(3)), "}"};
        break;
      case 1:
        callee = one_of({"len", "tonum", "string.upper", "math.sqrt", "error", "type", "rec"});
        args = {"{"};
        add(args, callee == "rec" ? small_number() : value(Kind::Any, 0));
        args.push_back("}");
        break;
      case 2:
        callee = "exec";
        args = {"{", quoted(exec_code()), "}"};
        break;
      case 3:
        callee = one_of({"5", "v", "t", "zz"});
        args = {"0"};
        break;
      default: {
        const Func* f = func_giving(Kind::Any);
        callee = f ? f->name : "none";
        if (f && f->params.size() > 1) {
          // A literal of several entries cannot be an argument: it goes in a name first.
          Toks made = {"args", "=", "{"};
          for (size_t n = 0; n < f->params.size(); ++n) {
            if (n) made.push_back(",");
            add(made, argument(*f, f->params[n], 0));
          }
          made.push_back("}");
          out.push_back(line(indent, made));
          args = {"args"};
        } else if (f && !f->params.empty()) {
          args = {"{"};
          add(args, argument(*f, f->params[0], 0));
          args.push_back("}");
        } else {
          args = {chance(50) ? "0" : "{}"};
        }
      }
    }
    --in_bars_;
    Toks t = {"r", "=", "|", "fcall", callee, ","};
    add(t, args);
    t.push_back("|");
    if (place_.loops > 0 || place_.exec) t[0] = place_.exec ? "ex" : "v";
    out.push_back(line(indent, t));
    out.push_back(line(indent, {"print", t[0]}));
  }

  // A few statements for an exec text, now and then faulty.
  std::string exec_code() {
    Place saved = place_;
    const int saved_bars = in_bars_;
    place_ = Place{};
    place_.exec = true;
    place_.callable = saved.callable;
    in_bars_ = 0;
    Lines code;
    const int n = 1 + int(pick(3));
    for (int k = 0; k < n; ++k) statement(code, 0);
    if (chance(15)) mutate(code);
    place_ = saved;
    in_bars_ = saved_bars;
    std::string text = join(code);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // A give, mostly of what the function is known to give.
  void give_statement(Lines& out, int indent) {
    Toks t = {"give"};
    ++split_;
    Kind k = chance(95) ? place_.gives : Kind::Any;
    if (k == Kind::Any && chance(20)) k = Kind::Num;
    switch (k) {
      case Kind::Nothing:
        break;
      case Kind::Tab:
        if (chance(30)) {
          t.push_back(name_of(Kind::Tab));
          break;
        }
        add(t, value(Kind::Any, 0));
        t.push_back(",");
        add(t, value(Kind::Any, 0));
        break;
      default:
        add(t, whole_value(k, depth(), false));
    }
    --split_;
    out.push_back(line(indent, t));
  }

  void rare_statement(Lines& out, int indent) {
    switch (pick(14)) {
      case 0:
        out.push_back(Line{indent, {"#", "a", "comment", "of", "its", "own"}, false});
        break;
      case 1:
        // The comment takes the line end with it: the next line joins this statement.
        out.push_back(Line{indent, {"v", "=", "1", "#", "a", "comment"}, false});
        break;
      case 2:
        out.push_back(line(indent, {"t.x", "=", "1"}));
        break;
      case 3:
        out.push_back(line(indent, {"print", "|", "rec", "|", "fib", "3", "|", "|"}));
        break;
      case 4:
        out.push_back(line(indent, {"error", text_literal()}));
        break;
      case 5:
        if (chance(30)) out.push_back(line(indent, {one_of({"exit", "program.exit"})}));
        break;
      case 6:
        if (chance(25)) {
          // Deep enough for the depth limit, once in a while.
          out.push_back(
              Line{indent, {"func", "forever", "n", "$(", "forever", "n", "+", "1", ")"}, false});
          out.push_back(line(indent, {"forever", "0"}));
        }
        break;
      case 7: {
        Toks t = {"print"};
        const size_t n = 490 + pick(30);
        for (size_t k = 0; k < n; ++k) t.push_back("(");
        t.push_back("1");
        for (size_t k = 0; k < n; ++k) t.push_back(")");
        out.push_back(line(indent, t));
        break;
      }
      case 8:
        out.push_back(line(indent, {"load", one_of({"math", "string", "table", "nosuchmodule",
                                                    "math , string", "program"})}));
        break;
      case 9:
        out.push_back(Line{indent, {"func", "h", "x", "$(", "give", "x", "+", "1", ")"}, false});
        out.push_back(line(indent, {"print", "|", "h", std::to_string(pick(5)), "|"}));
        break;
      case 10:
        out.push_back(line(indent, {"exec", quoted(exec_code())}));
        break;
      case 11:
        out.push_back(line(indent, {"load", "program"}));
        out.push_back(line(indent, {"l", "=", "|", "program.locals", "|"}));
        out.push_back(line(indent, {"print", "|", "len", "l", "|", ">", "20"}));
        break;
      case 12:
        out.push_back(line(indent, {"print", "|", "encode", text_literal(), "|"}));
        break;
      default:
        if (chance(30)) {
          out.push_back(line(indent, {"v", "=", "{10, 20}[1] + 1"}));
          out.push_back(line(indent, {"print", "v"}));
          break;
        }
        out.push_back(line(indent, {"print", one_of({"|none| 5", "|none| + 1", "|pair 1, 2|[1]",
                                                     "t", "m", "deep", "|none| \"x\""})}));
    }
  }

  void statement(Lines& out, int indent) {
    if (out.size() > 60) return print_statement(out, indent);
    const bool blocks = place_.blocks < 2 && !place_.exec;
    const bool full = !place_.exec;
    switch (weighted({25, 15, 10, full ? 3 : 0, blocks ? 10 : 0, blocks ? 8 : 0, 12, full ? 7 : 0,
                      place_.in_func ? 8 : 0, place_.loops > 0 ? 5 : 0, full ? 3 : 0})) {
      case 0:
        return print_statement(out, indent);
      case 1:
        return assignment(out, indent);
      case 2:
        return compound(out, indent);
      case 3:
        return multiple(out, indent);
      case 4:
        return if_statement(out, indent);
      case 5:
        return loop_statement(out, indent);
      case 6:
        return call_statement(out, indent);
      case 7:
        return fcall_statement(out, indent);
      case 8:
        return give_statement(out, indent);
      case 9: {
        Toks t = {chance(50) ? "skip" : "stop"};
        if (chance(70)) {
          Toks c = {"if"};
          add(c, condition(depth()));
          add(c, {"$(", t[0], ")"});
          t = c;
        }
        return out.push_back(Line{indent, t, t.size() == 1});
      }
      default:
        return rare_statement(out, indent);
    }
  }

  // ---- the start of a script

  void function(Lines& out, const std::string& name) {
    static const std::vector<std::string> names = {"x", "y", "z"};
    Func f{name, {}, Kind::Any};
    const size_t n = pick(4);
    Place saved = place_;
    place_ = Place{};
    place_.in_func = true;
    place_.callable = funcs_.size();
    Toks header = {"func", name};
    for (size_t k = 0; k < n; ++k) {
      const size_t roll = pick(4);
      const Kind kind = roll < 2 ? Kind::Num : roll == 2 ? Kind::Str : Kind::Any;
      f.params.push_back(kind);
      place_.params.push_back({names[k], kind});
      if (k) header.push_back(",");
      header.push_back(names[k]);
    }
    const size_t ending = pick(6);
    f.gives = ending == 0   ? Kind::Num  // the 0 of a body without a give
              : ending == 1 ? Kind::Nothing
              : ending == 2 ? Kind::Tab
              : chance(50)  ? Kind::Num
                            : Kind::Str;
    place_.gives = f.gives;
    Lines inner;
    const int statements = int(pick(4));
    for (int k = 0; k < statements; ++k) statement(inner, 1);
    if (ending == 1) {
      inner.push_back(line(1, {"give"}));
    } else if (ending == 2) {
      inner.push_back(line(1, {"give", name_of(Kind::Num), ",", name_of(Kind::Str)}));
    } else if (ending > 2) {
      Toks g = {"give"};
      ++split_;
      add(g, whole_value(f.gives, depth(), false));
      --split_;
      inner.push_back(line(1, g));
    }
    place_ = saved;
    block(out, 0, header, inner, nullptr);
    funcs_.push_back(f);
    place_.callable = funcs_.size();
  }

  void prelude(Lines& out) {
    if (chance(97)) {
      std::vector<std::string> mods = {"math", "string", "table"};
      if (chance(10)) mods.push_back("program");
      Toks t = {"load"};
      for (size_t k = 0; k < mods.size(); ++k) {
        if (k) t.push_back(",");
        t.push_back(mods[k]);
      }
      out.push_back(line(0, t));
    }
    out.push_back(line(0, {"a", "=", std::to_string(pick(10))}));
    out.push_back(line(0, {"b", "=", chance(50) ? int_literal() : dec_literal()}));
    out.push_back(line(0, {"c", "=", "-", std::to_string(1 + pick(20))}));
    out.push_back(line(0, {"neg", "=", "-", std::to_string(1 + pick(5))}));
    out.push_back(line(0, {"big", "=", digits(20 + pick(20))}));
    out.push_back(
        line(0, {"dec", "=",
                 one_of({"1.5", "0.1", "2.5", "7.75", "123456789.125", "0.00001", "3.25", "5."})}));
    out.push_back(line(0, {"hd", "=", "1" + std::string(200 + pick(100), '0') + ".0"}));
    out.push_back(line(0, {"inf", "=", "hd", "*", "hd"}));
    out.push_back(line(0, {"nan", "=", "inf", "-", "inf"}));
    out.push_back(line(0, {"nz", "=", "-", "0.0"}));
    out.push_back(line(0, {"tiny", "=", "0." + std::string(pick(20), '0') + "3"}));
    out.push_back(line(0, {"s", "=", text_literal()}));
    out.push_back(line(0, {"u", "=", "\"héllo wörld 名前\""}));
    out.push_back(line(0, {"e", "=", "'tab\\tq\\'uote\\nline\\\\'"}));
    out.push_back(line(0, {"empty", "=", "\"\""}));
    out.push_back(line(0, {"acc", "=", "0"}));
    out.push_back(line(0, {"i", "=", "0"}));
    out.push_back(line(0, {"out", "=", "\"\""}));
    out.push_back(line(0, {"t", "=", "{", "10", ",", "\"two\"", ",", "3.5",   ",", "{",      "4",
                           ",", "5", "}", ",",  "-", "1",       ",", "\"k\"", "=", "\"kv\"", "}"}));
    out.push_back(
        line(0, {"m",       "=",    "{",   "x", "=", "1", ",", "y", "=", "2.5", ",", "name",   "=",
                 "\"box\"", ",",    "sub", "=", "{", "k", "=", "7", ",", "s",   "=", "\"in\"", "}",
                 ",",       "list", "=",   "{", "1", ",", "2", ",", "3", "}",   "}"}));
    out.push_back(line(0, {"deep", "=", "{", "inner", "=", "{", "f", "=", "print", "}", ",",
                           "\"s\"", "=", "u", "}"}));
    out.push_back(line(0, {"v", "=", "0"}));

    // The functions every script may call, then a few of its own.
    out.push_back(Line{0, {"func", "rec", "n", "$("}, false});
    out.push_back(Line{1, {"if", "n", "<=", "0", "$(", "give", "0", ")"}, false});
    out.push_back(line(1, {"give", "n", "+", "|", "rec", "n", "-", "1", "|"}));
    out.push_back(Line{0, {")"}, false});
    funcs_.push_back(Func{"rec", {Kind::Num}, Kind::Num});
    out.push_back(
        Line{0,
             {"func", "fib", "n", "$(", "if", "n", "<", "2",   "$(", "give", "n", ")", "give", "|",
              "fib",  "n",   "-", "1",  "|",  "+", "|", "fib", "n",  "-",    "2", "|", ")"},
             false});
    out.push_back(Line{0, {"func", "none", "$(", "give", ")"}, false});
    funcs_.push_back(Func{"none", {}, Kind::Nothing});
    out.push_back(
        Line{0, {"func", "pair", "x", ",", "y", "$(", "give", "x", ",", "y", ")"}, false});
    funcs_.push_back(Func{"pair", {Kind::Any, Kind::Any}, Kind::Tab});
    out.push_back(Line{0, {"func", "tab", "$(", "give", "t", ")"}, false});
    funcs_.push_back(Func{"tab", {}, Kind::Tab});
    out.push_back(Line{0, {"func", "boom", "x", "$(", "give", "x", "/", "0", ")"}, false});
    out.push_back(Line{0,
                       {"func", "each", "k", ",", "v", "$(", "print", "|", "tostr", "k", "|", "+",
                        "\" = \"", "+", "|", "tostr", "v", "|", ")"},
                       false});
    has_member_ = chance(70);
    if (has_member_)
      out.push_back(Line{0, {"func", "m.g", "x", "$(", "give", "x", "*", "2", ")"}, false});
    if (chance(5)) module(out);
    for (Line& l : out) l.fixed = true;
    place_.callable = funcs_.size();
    const size_t own = pick(5);
    for (size_t k = 0; k < own; ++k) function(out, "f" + std::to_string(k));
  }

  // A script module beside the main script, loaded by it.
  void module(Lines& out) {
    Place saved = place_;
    place_ = Place{};
    place_.exec = true;
    Lines code;
    if (chance(90)) code.push_back(line(0, {"helper", "=", "{", "n", "=", "5", "}"}));
    code.push_back(Line{0, {"func", "helper.twice", "x", "$(", "give", "x", "*", "2", ")"}, false});
    code.push_back(line(0, {"hv", "=", std::to_string(pick(9))}));
    const int n = int(pick(3));
    for (int k = 0; k < n; ++k) statement(code, 0);
    if (chance(10)) mutate(code);
    place_ = saved;
    modules_.push_back({"helper.trn", join(code)});
    out.push_back(line(0, {"load", "helper"}));
    out.push_back(line(0, {"print", "hv"}));
    out.push_back(line(0, {"print", "|", "helper.twice", "hv", "|"}));
  }

  // ---- faults

  // One fault in one line: a token that has no place, one dropped, doubled or glued on.
  // No fault goes into a loop statement: without its count or its guard it might not end.
  void mutate(Lines& lines) {
    std::vector<size_t> open;
    for (size_t n = 0; n < lines.size(); ++n) {
      bool loops = false;
      for (const std::string& tok : lines[n].toks) loops = loops || tok == "loop";
      if (!lines[n].fixed && !loops) open.push_back(n);
    }
    if (open.empty()) return;
    Line& l = lines[open[pick(open.size())]];
    Toks& t = l.toks;
    const size_t at = pick(t.size() + 1);
    switch (pick(6)) {
      case 0:
        t.insert(
            t.begin() + long(at),
            one_of({"&", "@", "_x", "((",   "=-",   "*(",   "|",  "(",     ")",     "]", "[", "}",
                    "{", ",", "$(", "else", "give", "stop", "'",  "1.2.3", "+",     "!", "=", ".",
                    "#", "-", "*",  "<",    "!=",   "&&",   "if", "func",  "\"open"}));
        break;
      case 1:
        if (!t.empty()) t.erase(t.begin() + long(at == t.size() ? at - 1 : at));
        break;
      case 2:
        if (!t.empty() && at < t.size()) t.insert(t.begin() + long(at), t[at]);
        break;
      case 3:
        if (at + 1 < t.size()) {
          t[at] += t[at + 1];
          t.erase(t.begin() + long(at) + 1);
        }
        break;
      case 4:
        if (at < t.size()) t[at] = one_of({"zz", "0", "t", "s", "print", "1.5", "\"\""});
        break;
      default:
        lines.insert(lines.begin() + long(pick(lines.size())), line(l.indent, {")"}));
    }
  }

  // ---- the text

  static bool op_char(char ch) {
    return std::string_view("+-*/!=<>|&$(").find(ch) != std::string_view::npos;
  }

  // The text of a line as one would write it: blanks only where they belong, and always
  // between operator characters, which would otherwise run together into one operator.
  static std::string line_text(const Toks& toks, const std::string& eol, const std::string& pad) {
    std::string s;
    std::vector<std::string> open;  // the brackets and bars around: "(", "$(", "[", "{", "|"
    const std::string* prev = nullptr;
    bool prev_opens = false;  // prev is an opening ( or |
    for (const std::string& tok : toks) {
      if (tok == kBreak) {
        s += eol + pad + "  ";
        prev = nullptr;
        continue;
      }
      const bool closing_bar = tok == "|" && !open.empty() && open.back() == "|";
      bool blank = prev != nullptr && !prev->empty() && !tok.empty();
      if (blank) {
        const bool digit_before = std::isdigit(static_cast<unsigned char>(prev->back()));
        const bool digit_after = std::isdigit(static_cast<unsigned char>(tok.front()));
        if (tok == "," || tok == ";" || tok == "]" || tok == "}" || *prev == "[" || *prev == "{" ||
            (tok == ")" && !open.empty() && open.back() == "(") ||
            (closing_bar && !op_char(prev->back())) || (prev_opens && !op_char(tok.front())) ||
            (tok == "[" && !op_char(prev->back())) || (tok == "." && !digit_before) ||
            (*prev == "." && !digit_after))
          blank = false;
      }
      if (blank) s += ' ';
      s += tok;
      prev_opens = false;
      if (tok == "(" || tok == "$(" || tok == "[" || tok == "{" || (tok == "|" && !closing_bar)) {
        open.push_back(tok);
        prev_opens = tok == "(" || tok == "|";
      } else if ((tok == ")" || tok == "]" || tok == "}" || closing_bar) && !open.empty()) {
        open.pop_back();
      }
      prev = &tok;
    }
    return s;
  }

  std::string join(const Lines& lines) {
    const int endings = int(pick(100));
    const std::string eol = endings < 3 ? "\r\n" : endings < 4 ? "\r" : "\n";
    std::string s;
    for (const Line& l : lines) {
      const std::string pad(size_t(l.indent) * 2, ' ');
      s += pad + line_text(l.toks, eol, pad) + eol;
    }
    return s;
  }

  std::mt19937_64 rng_;
  std::vector<Func> funcs_;
  Place place_;
  std::vector<std::pair<std::string, std::string>> modules_;
  int in_bars_ = 0;
  int split_ = 0;          // inside a table literal or a give value
  int open_brackets_ = 0;  // brackets open around the expression being made
  bool no_pool_ = false;   // acc, i and out are not read: what is being made is added to them
  bool breaks_ok_ = false;
  bool whole_ = false;       // making the value of a single assignment
  bool has_member_ = false;  // m.g is defined
};

}  // namespace

Script generate_script(uint64_t seed) { return Generator(seed).script(); }

}  // namespace tarnel::difftest
