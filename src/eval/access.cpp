// Access chains after a table: t[key], t.member, and the characters of a text they reach.
#include <cmath>
#include <string>

#include "base/depth.h"
#include "base/failures.h"
#include "base/utf8.h"
#include "core/objects.h"
#include "core/table.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "eval/internal.h"
#include "eval/plan.h"
#include "eval/quick_place.h"
#include "front/brackets.h"

namespace tarnel {

namespace {

// The character of a text at a code point index, counted from the end when negative.
Token character_at(const Token& text, const Token& index) {
  if (!index.value.is_int()) {
    std::string kind = index.value.is_dec() ? "float" : std::string(type_name(index.type));
    throw HostFailure("string indices must be integers, not '" + kind + "'");
  }
  const std::string& s = text.text();
  const int64_t n = static_cast<int64_t>(count_code_points(s));
  const Integer& i = index.value.as_int();
  if (!i.fits_int64() || i.small() < -n || i.small() >= n)
    throw HostFailure("string index out of range");
  const int64_t want = i.small() < 0 ? i.small() + n : i.small();
  const size_t at = code_point_offset(s, static_cast<size_t>(want));
  return Token::str(s.substr(at, utf8_length_at(s, at)), text.pos);
}

}  // namespace

namespace eval {

namespace {

// Where the value of an index run stands when the run is one token or a plan of names and
// numbers, as nested_value takes it: reading names is all it does. Null for any other run.
const Value* simple_index(const SubRun& sub, std::span<const Token> run, VarTable& vars,
                          Value& own) {
  const std::span<const Token> tokens = sub.tokens(run);
  if (tokens.size() == 1)
    return quick_place(tokens.front(), &vars, [&]() -> Value& { return own; });
  if (tokens.empty() || !sub.plan->names_only) return nullptr;
  check_depth();  // the guard of the nested run the general way makes
  exprtext::Word number;
  if (!names_value(*sub.plan, &vars, number)) return nullptr;
  own = exprtext::value_of(number);
  return &own;
}

// A value the lone slot of a plan reads as itself: what the plan's numbers or its shape give
// for it.
bool reads_as_itself(const Value& v, bool negatives) {
  if (v.is_int()) return v.as_int().is_small() && (negatives || v.as_int().small() >= 0);
  if (v.is_dec()) return negatives || std::isnan(v.as_dec()) || !std::signbit(v.as_dec());
  return v.is_str();
}

}  // namespace

bool access_value(const Plan& plan, std::span<const Token> run, VarTable* vars, Value& out) {
  if (!vars || plan.pieces.size() != 1 || plan.pieces[0].kind != PlanPiece::Kind::Access)
    return false;
  const AccessSite& site = *plan.pieces[0].access;
  if (site.end != run.size()) return false;
  const Value* current = vars->get(run[site.name].sym);
  const Value* found = nullptr;
  for (const AccessStep& step : site.steps) {
    // Only a table met on the way and a number or text at the end are known here.
    if (!current || !current->is_table()) return false;
    const Table& table = *current->as_table();
    if (step.index) {
      Value own;
      const Value* key = simple_index(*step.index, run, *vars, own);
      if (!key) return false;
      found = table.get(*key);
    } else {
      const Token& member = run[step.member];
      found = member.sym ? table.getMethod(*member.sym) : table.getMethod(member.text());
    }
    current = found;
  }
  if (!found) {
    out = Value(int64_t(0));
    return true;
  }
  if (!reads_as_itself(*found, plan.negatives)) return false;
  out = *found;
  return true;
}

// The entry t[k] reads where t is a dense table and k a number in its range, and the entry a
// number the plan reads as itself or a text; null for anything else.
[[gnu::always_inline]] static inline const Value* plain_entry(const Value& bound, const Value& key,
                                                              const Plan& plan) {
  int64_t at;
  if (!bound.is_table() || !key.small_int(at) || at < 0) return nullptr;
  const TableEntries& entries = bound.as_table()->table;
  if (!entries.dense() || uint64_t(at) >= entries.size()) return nullptr;
  const Value* entry = entries.plain_at(size_t(at));
  if (!entry) return nullptr;
  if (entry->is_int()) {
    int64_t n;
    if (!entry->small_int(n) || (n < 0 && !plan.negatives)) return nullptr;
  } else if (!entry->is_str()) {
    return nullptr;
  }
  return entry;
}

// The entry copied over the name's own binding; the entry stays alive while the old value goes.
[[gnu::always_inline]] static inline void put_entry(Value& own, const Value& found) {
  if (own.is_str() && found.is_str())
    own.assign_text(found);  // a text read into the name that held the last one read
  else
    own = found;
}

// name = t[k], the commonest read of a table, as store_access describes it; false, having only
// read names, for anything else, a missing entry among them. In line in store_access alone.
[[gnu::always_inline]] static inline bool store_entry(const Token& name, const Plan& plan,
                                                      const Run& run, VarTable& vars) {
  const AccessSite& site = *plan.pieces[0].access;
  if (site.lone_index == AccessSite::kUnasked) {
    const SubRun* index = site.steps.size() == 1 ? site.steps[0].index.get() : nullptr;
    site.lone_index = index && site.end == run.size() && index->end == index->begin + 1 &&
                              index->plan->own.empty()
                          ? index->begin
                          : AccessSite::kNoLoneIndex;
    if (site.lone_index != AccessSite::kNoLoneIndex && !run[site.name].sym)
      site.lone_index = AccessSite::kNoLoneIndex;  // the quick lookups take only names
    if (site.lone_index != AccessSite::kNoLoneIndex) {
      site.lone_table = run[site.name].sym;
      const Token& k = run[site.lone_index];
      if (k.type == TokType::Id) site.lone_key = k.sym;
    }
  }
  if (site.lone_index == AccessSite::kNoLoneIndex) return false;
  const Value* number_key = nullptr;
  if (!site.lone_key) {
    const Token& k = run[site.lone_index];
    if (k.type != TokType::Num) return false;
    number_key = &k.value;
  }
  // At the top of a script the three names are read from the base at once.
  if (const VarTable::Places places = vars.places(); places.any()) {
    const Value* bound = places.get(site.lone_table);
    const Value* key = number_key ? number_key : places.get(site.lone_key);
    Value* own = places.private_value(name.sym);
    if (bound && key && own) {
      const Value* found = plain_entry(*bound, *key, plan);
      if (!found) return false;
      put_entry(*own, *found);
      return true;
    }
  }
  const Value* bound = vars.get(site.lone_table);
  if (!bound) return false;
  const Value* key = number_key ? number_key : vars.get(site.lone_key);
  if (!key) return false;
  const Value* found = plain_entry(*bound, *key, plan);
  if (!found) return false;
  // A copy over a binding keeps the entry alive while the binding's old value goes: the
  // binding may hold the only reference to the table.
  if (Value* own = vars.private_value(name.sym))
    put_entry(*own, *found);
  else
    vars.set(name.sym, *found);
  return true;
}

bool store_access(const Token& name, const Plan& plan, const Run& run, VarTable& vars) {
  // store_entry in line: where it declines, the value is read the longer way from there, not
  // after a return through a frame of its own.
  if (store_entry(name, plan, run, vars)) return true;
  Value value;
  if (!access_value(plan, run, &vars, value)) return false;
  vars.assign(name.sym, std::move(value));
  return true;
}

bool store_token(const Token& name, const Run& run, VarTable& vars) {
  const Value* v = standing_place(run.front(), &vars);
  if (!v) return false;
  vars.assign(name.sym, *v);
  return true;
}

}  // namespace eval

Result<Token> Evaluate::make_table_access(const TableRef& table) {
  std::vector<Access> accesses;
  PosRef opener;

  // Read the whole chain first: every index is evaluated before any access is applied.
  for (;;) {
    const Token* t = tok();
    opener = t->pos;
    const bool dot = t->is(TokType::Op, ".");
    advance();
    if (dot) {
      const Token* name = tok();
      if (!name) return fail(log_, "expected identifier", opener);
      if (name->type != TokType::Id) return fail(log_, "expected identifier", name->pos);
      accesses.push_back(Access{name, Token()});
    } else {
      const size_t begin = idx_;
      const eval::Brackets* b = brackets();
      const uint32_t close = b ? b->close_of(at(*b, begin - 1)) : eval::Brackets::kNone;
      if (close != eval::Brackets::kNone && close < at(*b, tokens_.size())) {
        idx_ = begin + (close - at(*b, begin));  // well nested up to it: the scan's own end
      } else {
        TRY(idx_, scan_brackets(tokens_, idx_, kIndex, log_, opener));
      }
      TRY(Token index, evaluate_nested(tokens_.subspan(begin, idx_ - begin), opener));
      accesses.push_back(Access{nullptr, std::move(index)});
    }
    // The chain goes on only when the very next item opens another access.
    if (idx_ + 1 < tokens_.size() && tokens_[idx_ + 1].matches({TokType::Op}, {"[", "."})) {
      advance();
      continue;
    }
    break;
  }

  return apply_accesses(table, accesses, opener);
}

Result<Token> Evaluate::apply_accesses(const TableRef& table, std::span<const Access> accesses,
                                       const PosRef& opener) {
  // Apply the accesses; every failure is reported at the opener of the last one.
  Value current(table);
  Token text;  // the current value when it is a number or a text
  for (const Access& a : accesses) {
    const PosRef& at = a.name ? a.name->pos : a.index.pos;
    const Value* found = nullptr;
    switch (current.kind()) {
      case Value::Kind::Table:
        found = a.name ? current.as_table()->getMethod(a.name->text())
                       : current.as_table()->get(a.index.value);
        break;
      case Value::Kind::Func:
        return fail(log_, "func is not subscriptable", opener);
      case Value::Kind::Builtin:
        return fail(log_, "builtin_func is not subscriptable", opener);
      case Value::Kind::Module:
        return fail(log_, "module is not subscriptable", opener);
      case Value::Kind::Object:
        return fail(log_, current.as_object()->name + " is not subscriptable", opener);
      default:
        if (text.type != TokType::Str) return fail(log_, "num is not subscriptable", opener);
        text = character_at(
            text, a.name ? Token::str(a.name->value.as_text_ref(), a.name->pos) : a.index);
        continue;
    }
    if (!found) {
      current = Value();
      text = Token::number(0, at);
    } else if (found->is_reference()) {
      Value next = *found;  // found lives inside current
      current = std::move(next);
    } else {
      current = Value();
      text = Token::of_value(*found, at);
    }
  }
  if (current.is_none()) return text;
  return Token::of_value(std::move(current), opener);
}

}  // namespace tarnel
