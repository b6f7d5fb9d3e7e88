// Compound assignment: name op= run is the run `name op run`, the run's tokens unbracketed.
#include <optional>
#include <span>

#include "base/limits.h"
#include "core/evaluator.h"
#include "core/vartable.h"
#include "eval/evaluate.h"
#include "eval/internal.h"
#include "eval/plan.h"
#include "front/lexer.h"

namespace tarnel {

namespace {

// The most texts one += joins by the short way.
constexpr size_t kMaxJoined = 8;

// The characters a text literal or a name bound to a text stands for, when the token is one;
// decoded into a text of decoded's when it has escapes. The list is made only then: most joins
// have none.
const std::string* text_piece(const Token& t, const VarTable& vars,
                              std::optional<std::vector<std::string>>& decoded) {
  if (t.type == TokType::Str && t.value.is_str()) {
    if (!eval::literal_escapes(t)) return &t.text();
    if (!decoded) decoded.emplace().reserve(kMaxJoined);  // never more: the texts stay put
    decoded->push_back(eval::decode_literal(t.text()));
    return &decoded->back();
  }
  if (t.type != TokType::Id) return nullptr;
  const Value* v = vars.get(t.sym);
  return v && v->is_str() ? &v->as_str() : nullptr;
}

// Appends into room already reserved: a separator of one character, the commonest piece, is
// stored without a copy call. In line: a call per piece cost as much as the appending.
[[gnu::always_inline]] inline void append_piece(std::string& to, const std::string& piece) {
  if (piece.size() == 1)
    to.push_back(piece[0]);
  else
    to.append(piece);
}

// append_piece for the short appends, where a short word is copied at its known length in line.
// Elsewhere the copies of the library's append make the compiler call it instead.
[[gnu::always_inline]] inline void append_word(std::string& to, const std::string& piece) {
  const char* p = piece.data();
  switch (piece.size()) {
    case 1:
      to.push_back(p[0]);
      return;
    case 2:
      to.append(p, 2);
      return;
    case 3:
      to.append(p, 3);
      return;
    case 4:
      to.append(p, 4);
      return;
    case 5:
      to.append(p, 5);
      return;
    case 6:
      to.append(p, 6);
      return;
    case 7:
      to.append(p, 7);
      return;
    case 8:
      to.append(p, 8);
      return;
    default:
      to.append(piece);
  }
}

// name += a + b + ..., when name holds a text and the run is texts (literals or names of
// them) joined by +: every one appended in turn, as the rewritten expression would join them,
// without writing it out. A text that only the name's binding holds grows in place, so that
// a text built by appends takes time linear in its length, and stored is set: the binding
// holds the result already. False for any other run.
bool joined_text(const Token& varname, char op, std::span<const Token> run, VarTable& vars,
                 Value& out, bool& stored) {
  if (op != '+' || run.size() % 2 == 0 || run.size() > 2 * kMaxJoined) return false;
  // The binding, found once: where the text may grow when nothing else shares it.
  Value* own = vars.private_value(varname.sym);
  const Value* left = own ? own : vars.get(varname.sym);
  if (!left || !left->is_str()) return false;
  std::optional<std::vector<std::string>> decoded;
  const std::string* pieces[kMaxJoined];
  size_t n = 0;
  size_t total = left->as_str().size();
  // A piece that is the text itself must be read before the text grows.
  bool self = false;
  for (size_t i = 0; i < run.size(); i += 2) {
    if (i > 0 && eval::op_char(run[i - 1]) != '+') return false;
    const std::string* piece = text_piece(run[i], vars, decoded);
    if (!piece) return false;
    total += piece->size();
    self = self || piece == &left->as_str();
    pieces[n++] = piece;
  }
  // Past the limit the general way reports the failure.
  if (total > kMaxValueBytes) return false;
  if (own && !self) {
    if (std::string* grown = text_in_place(own->as_text_ref())) {
      // The library's reserve is a call even when the room is there.
      if (grown->capacity() < total) grown->reserve(total);
      for (size_t k = 0; k < n; ++k) append_piece(*grown, *pieces[k]);
      stored = true;
      return true;
    }
  }
  // Made in the text it ends up in, not in a string moved into one.
  Text made = Text::of();
  std::string& joined = *text_in_place(made);
  joined.reserve(total);
  joined += left->as_str();
  for (size_t k = 0; k < n; ++k) append_piece(joined, *pieces[k]);
  // Into the binding found above, when it is the name's own, rather than bound again.
  if (own) {
    *own = Value(std::move(made));
    stored = true;
    return true;
  }
  out = Value(std::move(made));
  return true;
}

// The characters of piece k of an append whose shape the plan found short: a literal's own, or
// a name's text; null for a name bound to anything else.
[[gnu::always_inline]] inline const std::string* shaped_piece(const Plan& plan, size_t k,
                                                              const VarTable& vars,
                                                              const VarTable::Places& places) {
  if (const std::string* text = plan.join_texts[k]) return text;
  const Value* v = places.get(plan.join_names[k]);
  if (!v) v = vars.get_in_line(plan.join_names[k]);
  return v && v->is_str() ? &v->as_str() : nullptr;
}

// The pieces a, and b where the run is a + b, of an append whose shape the plan found short,
// with the bytes they add; false where a name holds no text or holds self, the text that grows.
[[gnu::always_inline]] inline bool short_pieces(const Plan& plan, const VarTable& vars,
                                                const VarTable::Places& places,
                                                const std::string* self, const std::string*& a,
                                                const std::string*& b, size_t& added) {
  a = shaped_piece(plan, 0, vars, places);
  if (!a || a == self) return false;
  added = a->size();
  b = nullptr;
  if (plan.short_join == 2) {
    b = shaped_piece(plan, 1, vars, places);
    if (!b || b == self) return false;
    added += b->size();
  }
  return true;
}

// grow_at's append where another holder shares the name's text (the first append after
// t = parts[0]): the joined text made anew, every piece read before the binding changes.
[[gnu::noinline]] bool join_anew(Value& own, const Plan& plan, VarTable& vars) {
  const std::string& held = own.as_str();
  const std::string *a, *b;
  size_t added;
  if (!short_pieces(plan, vars, VarTable::Places(), nullptr, a, b, added)) return false;
  const size_t total = held.size() + added;
  if (total > kMaxValueBytes) return false;
  Text made = Text::of();
  std::string& joined = *text_in_place(made);
  joined.reserve(total);
  joined += held;
  append_word(joined, *a);
  if (b) append_word(joined, *b);
  own = Value(std::move(made));
  return true;
}

// Finds the plan's short_join, and the pieces of a short one.
[[gnu::noinline]] void find_short_shape(std::span<const Token> run, const Plan& plan) {
  auto plain = [](const Token& t) {
    return (t.type == TokType::Id && t.sym) ||
           (t.type == TokType::Str && t.value.is_str() && !eval::literal_escapes(t));
  };
  const bool short_one = (run.size() == 1 || run.size() == 3) && plain(run[0]) &&
                         (run.size() == 1 || (eval::op_char(run[1]) == '+' && plain(run[2])));
  plan.short_join = short_one ? static_cast<int8_t>(run.size() / 2 + 1) : 0;
  for (size_t k = 0; short_one && k < run.size(); k += 2) {
    const Token& t = run[k];
    if (t.type == TokType::Str)
      plan.join_texts[k / 2] = &t.text();
    else
      plan.join_names[k / 2] = t.sym;
  }
}

// Whether the run of name += run is a or a + b, each a literal without escapes or a name: the
// shape of the short appends. The run's shape is its plan's to remember: its tokens never
// change.
bool short_shape(std::span<const Token> run, const Plan& plan) {
  if (plan.short_join < 0) find_short_shape(run, plan);
  return plan.short_join > 0;
}

// The short append into own, the name's own binding, which holds a text: grown in place when
// nothing else holds the text and neither piece is it, else made anew. False, having changed
// nothing, for anything else.
[[gnu::always_inline]] inline bool grow_at(Value& own, const Plan& plan, VarTable& vars,
                                           const VarTable::Places& places) {
  std::string* grown = text_in_place(own.as_text_ref());
  if (!grown) return join_anew(own, plan, vars);
  const std::string *a, *b;
  size_t added;
  if (!short_pieces(plan, vars, places, grown, a, b, added)) return false;
  const size_t total = grown->size() + added;
  if (total > kMaxValueBytes) return false;
  if (grown->capacity() < total) grown->reserve(total);
  append_word(*grown, *a);
  if (b) append_word(*grown, *b);
  return true;
}

// store_joined past the short appends: every piece of a join is a text literal or a name, so
// that a sum of counts, total += |len t|, is told apart by its first token before any name is
// looked up.
[[gnu::noinline]] bool join_stored(const Token& name, char op, const Run& run, VarTable& vars) {
  if (run[0].type != TokType::Str && run[0].type != TokType::Id) return false;
  Value joined;
  bool stored = false;
  if (!joined_text(name, op, run, vars, joined, stored)) return false;
  if (!stored) vars.set(name.sym, std::move(joined));
  return true;
}

}  // namespace

bool store_short_joined(const Token& name, char op, const Run& run, VarTable& vars) {
  // At the top of a script the name and the pieces' names are read from the base at once.
  const Symbol* sym = name.sym;
  const VarTable::Places places = vars.places();
  Value* own = places.private_value(sym);
  if (!own) own = vars.private_value(sym);
  if (own && own->is_str() && grow_at(*own, *run.plan, vars, places)) return true;
  return join_stored(name, op, run, vars);
}

bool store_joined(const Token& name, char op, const Run& run, VarTable& vars) {
  // The store hook calls this once it has found the run's compound plan.
  if (op == '+' && short_shape(run, *run.plan)) return store_short_joined(name, op, run, vars);
  return join_stored(name, op, run, vars);
}

bool short_join_shape(const Run& run) { return short_shape(run, *run.plan); }

bool store_joined_into(const Token& name, Value& own, const Run& run, VarTable& vars) {
  if (short_shape(run, *run.plan) && grow_at(own, *run.plan, vars, vars.places())) return true;
  return join_stored(name, '+', run, vars);
}

Result<Value> compound_value(const Token& name, char op, const Run& run, VarTable& vars,
                             const LogRef& log, const PosRef& fallback, bool& stored) {
  Value result;
  auto rewrite = [&] {
    TokenList rewritten;
    rewritten.reserve(run.size() + 2);
    const PosRef& at = run.front().pos;
    rewritten.push_back(name);
    rewritten.back().pos = at;
    rewritten.emplace_back(TokType::Op, Value(operator_text(std::string_view(&op, 1))), at);
    rewritten.insert(rewritten.end(), run.begin(), run.end());
    return rewritten;
  };
  auto general = [&]() -> Result<Value> {
    const TokenList rewritten = rewrite();
    TRY(Token t, evaluate_run(std::span<const Token>(rewritten), &vars, log, fallback));
    return std::move(t.value);
  };
  // The plan keeps the rewritten run it was made for.
  PlanRef spare;
  const Plan* plan = nullptr;
  if (evaluator().plans) {
    plan = eval::plan_of(run, Plan::Use::Compound, spare, [&] {
      TokenList rewritten = rewrite();
      auto made = eval::build_value_plan(rewritten, 0);
      made->own = std::move(rewritten);
      made->use = Plan::Use::Compound;
      return made;
    });
    // Numbers alone: the name holds no text, so no text is joined.
    exprtext::Word number;
    if (plan && plan->names_only && eval::names_value<eval::NameInt::General>(*plan, &vars, number))
      return exprtext::value_of(number);
  }
  // A text that grows by a text is joined in place of the whole expression's way.
  if (joined_text(name, op, run, vars, result, stored)) return result;
  if (!plan) return general();
  TRY(Token t, Evaluate(plan->own, &vars, log, fallback).run_plan(*plan));
  return std::move(t.value);
}

}  // namespace tarnel
