/*
 * Turns one expression's run of tokens into a single value token. The cheapest way is tried first:
 * a lone token is answered directly, a plain run is computed from its tokens, and only the
 * remainder is written as text and handed to exprtext. A run holding a call between bars is walked
 * piece by piece, so that what the calls give stays as tokens and computing from tokens can be
 * tried again. The walks share idx_, so a more general way takes over exactly where a shorter one
 * stopped. Values without a text form, such as tables and functions, travel beside the text in
 * pending.
 */
#include "eval/evaluate.h"

#include <optional>

#include "base/depth.h"
#include "base/escapes.h"
#include "base/limits.h"
#include "core/builtin.h"
#include "core/function.h"
#include "core/objects.h"
#include "core/table.h"
#include "core/vartable.h"
#include "eval/exprtext.h"
#include "eval/internal.h"
#include "eval/lexemes.h"
#include "eval/plan.h"
#include "eval/quick_place.h"

namespace tarnel {

namespace eval {

namespace {

// Inside a quoted piece of the expression text only these characters need their escape.
bool plain_char(char c) { return c != '\\' && c != '\'' && c != '\n' && c != '\r'; }

// The characters of run as a quoted piece holds them.
void append_quoted(std::string& out, std::string_view run) {
  // Each stretch of plain characters is copied in one append, and the character that ended it
  // becomes a backslash and its letter. An empty stretch still consumes that one character, so i
  // grows on every turn.
  size_t i = 0;
  while (i < run.size()) {
    size_t j = i;
    while (j < run.size() && plain_char(run[j])) ++j;
    out.append(run.data() + i, j - i);
    if (j < run.size()) {
      out += '\\';
      out += escape_letter(run[j++]);
    }
    i = j;
  }
}

}  // namespace

void append_text_value(std::string& out, std::string_view text) {
  out += " '";
  append_quoted(out, text);
  out += '\'';
}

// Takes the text as the source spells it, unlike append_text_value. What walk_escapes yields is
// quoted anew, because the expression text escapes only the four characters that plain_char
// refuses.
void append_text_literal(std::string& out, std::string_view written) {
  out += " '";
  walk_escapes(
      written, [&](std::string_view run) { append_quoted(out, run); },
      [&](char c) { append_quoted(out, std::string_view(&c, 1)); });
  out += '\'';
}

std::string decode_literal(std::string_view written) {
  // Most literals hold no escape: what is written is the text.
  if (written.find('\\') == std::string_view::npos) return std::string(written);
  std::string out;
  out.reserve(written.size());
  append_unescaped(out, written);
  return out;
}

// The names that error messages show. Int and Dec are both "num", an object answers with its own
// name, and any kind not listed is "none". Use or copy an object's name while the object lives, as
// unsupported does.
std::string_view kind_of(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Table:
      return "table";
    case Value::Kind::Func:
      return "func";
    case Value::Kind::Builtin:
      return "builtin_func";
    case Value::Kind::Module:
      return "module";
    case Value::Kind::Object:
      return v.as_object()->name;
    case Value::Kind::Int:
    case Value::Kind::Dec:
      return "num";
    case Value::Kind::Str:
      return "str";
    default:
      return "none";
  }
}

// Line ends at either edge are cut by narrowing the view; tokens are copied only when one lies
// between others. The result may therefore view scratch, and then holds only until scratch is
// changed or destroyed.
std::span<const Token> without_newlines(std::span<const Token> run, std::vector<Token>& scratch) {
  while (!run.empty() && run.front().is(TokType::Newline)) run = run.subspan(1);
  while (!run.empty() && run.back().is(TokType::Newline)) run = run.first(run.size() - 1);
  bool inner = false;
  for (const Token& t : run) inner = inner || t.is(TokType::Newline);
  if (!inner) return run;
  scratch.clear();
  for (const Token& t : run)
    if (!t.is(TokType::Newline)) scratch.push_back(t);
  return scratch;
}

}  // namespace eval

namespace {

using eval::kind_of;

std::string unsupported(std::string_view kind) {
  std::string m = "unsupported type to evaluating (got ";
  m += kind;
  m += ')';
  return m;
}

}  // namespace

namespace eval {

namespace {

bool has_escape(std::string_view written) { return written.find('\\') != std::string_view::npos; }

// The value token of a text literal: a literal without escapes is its own text, shared rather
// than copied. Out of line, so that the commoner tokens' way takes no more registers.
[[gnu::noinline]] Token literal_token(const Token& t) {
  if (!has_escape(t.text())) return Token(TokType::Str, t.value, t.pos);
  return Token::str(eval::decode_literal(t.text()), t.pos);
}

}  // namespace

// The value token of a run of one token whose value needs no expression text: the same token
// that rendering and evaluating it would give, without either.
std::optional<Token> quick_value(std::span<const Token> run, VarTable* vartable) {
  if (run.size() != 1) return std::nullopt;
  const Token& t = run.front();
  switch (t.type) {
    case TokType::Num:
      // A Num token that holds no number is declined, so that render meets it and reports the
      // error at its position.
      if (!t.value.is_number()) return std::nullopt;
      return t;
    case TokType::Str:
      if (!t.value.is_str()) return std::nullopt;
      // A token not marked literal already holds its final text; only a literal may still have
      // escapes to decode.
      if (!t.literal) return t;
      return literal_token(t);
    case TokType::Table:
    case TokType::Func:
    case TokType::BuiltinFunc:
    case TokType::Module:
    case TokType::Object:
      return t;
    case TokType::Id: {
      const Value* v = vartable ? vartable->get(t.sym) : nullptr;
      // An unbound name counts as 0, and so does any name when there is no variable table. render
      // and evaluate_pieces follow the same rule, and the ways must agree.
      if (!v) return Token::number(0, t.pos);
      if (v->is_number() || v->is_str() || v->is_reference()) return Token::of_value(*v, t.pos);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Like quick_value, but yields the value alone: the reference kinds are copied out without making
// a token.
bool quick_plain(const Token& t, VarTable* vartable, Value& out) {
  switch (t.type) {
    case TokType::Table:
    case TokType::Func:
    case TokType::BuiltinFunc:
    case TokType::Module:
    case TokType::Object:
      out = t.value;
      return true;
    default:
      break;
  }
  const Value* v = quick_place(t, vartable, [&]() -> Value& { return out; });
  if (!v) return false;
  // The pointer may lead to out itself, where the value was made in place, or to a value held
  // elsewhere. Only the second needs copying.
  if (v != &out) out = *v;
  return true;
}

// Appends exactly one token on true and nothing on false, so a caller can go on to a slower way
// without undoing anything. Names and texts are settled here, and the other types go through
// quick_value.
bool quick_token(const Token& t, VarTable* vartable, std::vector<Token>& out) {
  switch (t.type) {
    case TokType::Id: {
      const Value* v = vartable ? vartable->get(t.sym) : nullptr;
      if (!v) {
        out.push_back(Token::number(0, t.pos));
        return true;
      }
      if (!v->is_number() && !v->is_str() && !v->is_reference()) return false;
      out.push_back(Token::of_value(*v, t.pos));
      return true;
    }
    case TokType::Str:
      if (!t.value.is_str()) return false;
      out.push_back(t.literal ? literal_token(t) : t);
      return true;
    default: {
      std::optional<Token> quick = quick_value(std::span<const Token>(&t, 1), vartable);
      if (!quick) return false;
      out.push_back(std::move(*quick));
      return true;
    }
  }
}

}  // namespace eval

void Evaluate::FreeBrackets::operator()(eval::Brackets* b) const { delete b; }

// Null means that the caller scans the tokens itself. Otherwise the result may belong to an outer
// run, so positions in tokens_ must go through at() before they are used with it.
const eval::Brackets* Evaluate::brackets() {
  if (tokens_.size() < eval::Brackets::worth_it) return nullptr;
  Evaluate* owner = this;
  // Climbs towards the outermost run. Brackets already made that cover tokens_ end the search;
  // otherwise each ancestor whose array contains tokens_ replaces owner, so the outermost such run
  // wins and its nested runs can share one set. A run copied into another buffer lies in no
  // ancestor's array and becomes its own owner.
  for (Evaluate* e = this; e; e = e->parent_) {
    if (e->own_brackets_ && e->own_brackets_->covers(tokens_)) return e->own_brackets_.get();
    const Token* begin = e->tokens_.data();
    if (begin <= tokens_.data() && tokens_.data() + tokens_.size() <= begin + e->tokens_.size())
      owner = e;
  }
  // Brackets are made only for arrays shorter than kNone; a longer one is scanned like a short
  // run.
  if (owner->tokens_.size() >= eval::Brackets::kNone) return nullptr;
  owner->own_brackets_.reset(new eval::Brackets(owner->tokens_));
  return owner->own_brackets_.get();
}

// Frees the brackets of this run and of every run around it. A pointer that brackets() returned
// earlier may dangle afterwards, so ask again once a call has been made.
void Evaluate::drop_every_brackets() {
  for (Evaluate* e = this; e; e = e->parent_) e->own_brackets_.reset();
}

size_t Evaluate::at(const eval::Brackets& b, size_t i) const {
  return b.index_of(tokens_.data() + i);
}

// nth counts from 0 and goes down only on tokens that are not line ends. With nth 1, the first
// solid token lowers it to 0 and the second is returned.
const Token* Evaluate::solid(std::span<const Token> raw, int nth) {
  for (const Token& t : raw)
    if (!t.is(TokType::Newline) && nth-- == 0) return &t;
  return nullptr;
}

// render leaves a value in pending or text in out, not both, so pending alone decides which form
// is returned. A run of nothing but line ends gives an empty text.
Result<Rendered> Evaluate::as_string() {
  std::string out;
  Value pending;
  CHECK(render(out, pending));
  if (!pending.is_none()) return Rendered(std::move(pending));
  return Rendered(std::move(out));
}

// Walks from idx_ to the end of the run and appends to what out already holds, so callers can
// write earlier pieces first. Making a table, following accesses or making a call moves idx_ as
// well; the loop's advance() then steps past the token they stopped at. On failure out may hold
// half an expression and must not be evaluated.
Status Evaluate::render(std::string& out, Value& pending) {
  // out holds text only while nothing is pending; a pending value only follows an empty text.
  auto filled = [&] { return !out.empty() || !pending.is_none(); };
  for (const Token* t = tok(); t; advance(), t = tok()) {
    switch (t->type) {
      case TokType::Newline:
        continue;
      case TokType::Table:
      case TokType::Func:
      case TokType::BuiltinFunc:
      case TokType::Module:
      case TokType::Object:
        // A value without text form must stand alone: after any text or another such value it is
        // an error, so 1 + t fails when t is a table.
        if (filled()) return fail(log_, unsupported(kind_of(t->value)), t->pos);
        pending = t->value;
        continue;
      default:
        break;
    }
    if (t->type == TokType::Op) {
      const std::string& op = t->text();
      if (op == "[" || op == ".") {
        // An access is legal only straight after a table, which is then the pending value; after a
        // number or a text the same token is a syntax error.
        if (!pending.is_table()) return fail(log_, "invalid syntax '['", t->pos);
        TableRef table = pending.as_table();
        TRY(Token got, make_table_access(table));
        // The result replaces the table it was read from. A number or a text may go to out only
        // once pending is cleared, or both would be filled.
        pending = Value();
        if (got.value.is_reference())
          pending = std::move(got.value);
        else if (got.value.is_str())
          eval::append_text_value(out, got.text());
        else {
          out += ' ';
          append_number(out, got.value);
        }
        continue;
      }
      if (op == "{") {
        const PosRef& open = t->pos;
        TRY(TableRef table, make_table());
        // Checked after the table is made, so errors inside its entries are reported first, and
        // this one can point at the closing brace where there is one.
        if (filled()) {
          const Token* closing = tok();
          return fail(log_, unsupported("table"), closing ? closing->pos : open);
        }
        pending = Value(std::move(table));
        continue;
      }
    }
    // Accesses were handled above, so any other token after a pending value is an error. From here
    // on pending is empty, which lets the cases below write to out freely.
    if (!pending.is_none()) return fail(log_, unsupported(kind_of(pending)), t->pos);
    switch (t->type) {
      case TokType::Str:
        if (t->literal)
          eval::append_text_literal(out, t->text());
        else
          eval::append_text_value(out, t->text());
        break;
      case TokType::Op:
        if (t->text() == "|") {
          CallOutput result;
          CHECK(make_func(result));
          // make_func has left idx_ on the closing bar, so tok() is that bar and gives the
          // position for errors about the result.
          CHECK(render_call_output(result, *tok(), out, pending));
          break;
        }
        // Each piece begins with a space, which keeps neighbours apart: 1 followed by 2 is written
        // as two numbers, not as 12.
        out += ' ';
        out += t->text();
        break;
      case TokType::Num:
        if (!t->value.is_number()) return fail(log_, unsupported("num"), t->pos);
        out += ' ';
        append_number(out, t->value);
        break;
      case TokType::Id: {
        const Value* v = vartable_ ? vartable_->get(t->sym) : nullptr;
        if (!v) {
          out += " 0";
        } else if (v->is_reference()) {
          if (filled()) return fail(log_, unsupported(kind_of(*v)), t->pos);
          pending = *v;
        } else if (v->is_str()) {
          eval::append_text_value(out, v->as_str());
        } else if (v->is_number()) {
          out += ' ';
          append_number(out, *v);
        } else {
          return fail(log_, unsupported(kind_of(*v)), t->pos);
        }
        break;
      }
      case TokType::CompOp:
        eval::append_comparison(out, t->text());
        break;
      case TokType::Key:
        return fail(log_, unsupported("reserved_keyword"), t->pos);
      default:
        return fail(log_, unsupported(type_name(t->type)), t->pos);
    }
  }
  return ok_status();
}

Status Evaluate::render_call_output(CallOutput& result, const Token& closing, std::string& out,
                                    Value& pending) {
  // Nothing is written in the call's place, so such a call followed by + 1 leaves just " + 1" for
  // the evaluation to judge.
  if (!result.single) return ok_status();  // a give of nothing
  const Token& got = *result.single;
  if (got.value.is_reference()) {
    // The caller passes pending empty, so text is the only thing that can stand before the value
    // here.
    if (!out.empty()) return fail(log_, unsupported(kind_of(got.value)), closing.pos);
    pending = got.value;
  } else if (got.value.is_str()) {
    if (got.literal)
      eval::append_text_literal(out, got.text());
    else
      eval::append_text_value(out, got.text());
  } else if (got.value.is_number()) {
    out += ' ';
    append_number(out, got.value);
  } else {
    return fail(log_, unsupported(type_name(got.type)), closing.pos);
  }
  return ok_status();
}

Result<Token> Evaluate::finish(std::string_view text) {
  exprtext::TextOutcome r = exprtext::evaluate(text);
  return to_token(r);
}

// Consumes the outcome, since a text is moved out of it. A truth value becomes the number 1 or 0,
// and a tuple ends as a syntax error. The token and any error take the run's first position, or
// fallback_ for a run without tokens.
Result<Token> Evaluate::to_token(exprtext::TextOutcome& r) {
  using exprtext::TextOutcome;
  using exprtext::XValue;
  const PosRef& pos = first_pos();
  if (r.kind == TextOutcome::Kind::Failure)
    return fail(log_, "unexpected error occurred - " + r.description, pos);
  if (r.kind == TextOutcome::Kind::Value) {
    XValue& v = r.value;
    switch (v.kind()) {
      case XValue::Kind::Str:
        return Token::str(std::move(v.as_str()), pos);
      case XValue::Kind::Bool:
        return Token::number(int64_t(v.as_bool()), pos);
      case XValue::Kind::Int:
        return Token::number(v.as_int(), pos);
      case XValue::Kind::Float:
        return Token::number(v.as_float(), pos);
      case XValue::Kind::Tuple:
        break;  // a sequence has no value token
    }
  }
  return fail(log_, "unexpected error occurred - invalid syntax", pos);
}

// Decides between three ways: computing from the tokens, walking the pieces when a bar occurs
// anywhere in the rest, and rendering everything as text. A bar inside a table or an index also
// selects evaluate_pieces, which then turns to render at that bracket.
Result<Token> Evaluate::evaluate_whole() {
  // Plain runs (numbers, texts, names of them, operators) skip writing and rereading the text.
  if (auto direct = exprtext::evaluate_tokens(tokens_.subspan(idx_), vartable_)) {
    idx_ = tokens_.size();
    return to_token(*direct);
  }
  // Nested runs view the outer one's tokens: looking through each of them again would take
  // time growing with the square of the nesting.
  if (const eval::Brackets* b = depth_ > 0 ? brackets() : nullptr) {
    // Both ends are translated because b may describe an outer run's array; untranslated positions
    // would look at the wrong stretch.
    if (b->bar_in(at(*b, idx_), at(*b, tokens_.size()))) return evaluate_pieces();
    return render_rest(nullptr);
  }
  for (const Token& t : tokens_.subspan(idx_))
    if (eval::op_char(t) == '|') return evaluate_pieces();
  return render_rest(nullptr);
}

namespace {

// The text render writes for a piece: a value token or an operator.
void append_piece(std::string& out, const Token& t) {
  // Must write each piece as render does, because render may carry on in the same buffer right
  // after it.
  switch (t.type) {
    case TokType::Str:
      if (t.literal)
        eval::append_text_literal(out, t.text());
      else
        eval::append_text_value(out, t.text());
      return;
    case TokType::Num:
      out += ' ';
      append_number(out, t.value);
      return;
    case TokType::CompOp:
      eval::append_comparison(out, t.text());
      return;
    default:
      out += ' ';
      out += t.text();
  }
}

}  // namespace

// The pieces that evaluate_pieces has met: stretches of the run's own tokens, held as
// positions, and the tokens made for names and calls. A stretch before a call costs nothing
// while the call runs, however long it is and however deep the call recurses.
class Evaluate::Pieces {
 public:
  explicit Pieces(std::span<const Token> run) : run_(run) {}

  // The run's token at i (line ends are kept too, and never written).
  void keep(size_t i) {
    // Neighbouring positions grow one stretch. For 1 + call * 2 with the call at tokens 2 to 4,
    // the list becomes [0, 2), the made token 0, then [5, 7).
    if (!stretches_.empty() && stretches_.back().to == i && !stretches_.back().made)
      ++stretches_.back().to;
    else
      stretches_.push_back({false, i, i + 1});
  }
  void add(Token t) {
    // The stretch records an index and not a pointer, since made_ may move its tokens when it
    // grows.
    made_.get().push_back(std::move(t));
    stretches_.push_back({true, made_.get().size() - 1, 0});
  }
  template <class F>
  void each(F&& f) const {
    // Visits the pieces in the order they were met. The references passed to f last only until the
    // next add, so f must copy what it keeps.
    for (const Stretch& s : stretches_) {
      if (s.made) {
        f(made_.get()[s.from]);
        continue;
      }
      for (size_t i = s.from; i < s.to; ++i)
        if (!run_[i].is(TokType::Newline)) f(run_[i]);
    }
  }

 private:
  struct Stretch {
    bool made;
    size_t from, to;  // made: from is the index in made_
  };
  std::span<const Token> run_;
  std::vector<Stretch> stretches_;
  mutable eval::TokensLease made_;
};

// Writes the pieces first, then lets render continue from idx_ into the same text. Calls already
// made are present as their results and are not repeated.
Result<Token> Evaluate::render_rest(const Pieces* pieces) {
  eval::BufferLease text;
  if (pieces) pieces->each([&](const Token& p) { append_piece(text.get(), p); });
  Value pending;
  CHECK(render(text.get(), pending));
  if (!pending.is_none()) return Token::of_value(std::move(pending), first_pos());
  return finish(text.get());
}

// Names become tokens at the moment they are met, and calls run in order between them, so a later
// call cannot change a name already read. A token this walk cannot keep is left unconsumed at idx_
// for render_rest, which handles it or reports its error.
Result<Token> Evaluate::evaluate_pieces() {
  Pieces pieces(tokens_);
  for (const Token* t = tok(); t; advance(), t = tok()) {
    switch (t->type) {
      case TokType::Newline:
        pieces.keep(idx_);
        continue;
      case TokType::Num:
        if (!t->value.is_number()) return render_rest(&pieces);
        pieces.keep(idx_);
        continue;
      case TokType::Str:
        if (!t->value.is_str()) return render_rest(&pieces);
        pieces.keep(idx_);
        continue;
      case TokType::CompOp:
        pieces.keep(idx_);
        continue;
      case TokType::Id: {
        const Value* v = vartable_ ? vartable_->get(t->sym) : nullptr;
        if (!v)
          pieces.add(Token::number(0, t->pos));
        else if (v->is_number() || v->is_str())
          pieces.add(Token::of_value(*v, t->pos));
        else
          return render_rest(&pieces);
        continue;
      }
      case TokType::Op:
        break;
      default:
        return render_rest(&pieces);
    }
    const char op = eval::op_char(*t);
    if (op == '[' || op == '.' || op == '{') return render_rest(&pieces);
    if (op != '|') {
      pieces.keep(idx_);
      continue;
    }
    CallOutput result;
    CHECK(make_func(result));
    // The loop's advance() passes the closing bar, so the next token follows the earlier pieces
    // directly.
    if (!result.single) continue;  // a give of nothing leaves no piece
    if (result.single && (result.single->value.is_number() || result.single->value.is_str())) {
      pieces.add(std::move(*result.single));
      continue;
    }
    // The result has no plain token form, for instance a table that an access may follow. The
    // pieces are copied out and resume places the result after them, with idx_ still on the
    // closing bar.
    eval::TokensLease lease;
    pieces.each([&](const Token& p) { lease.get().push_back(p); });
    return resume(lease.get(), idx_, Value(), &result);
  }
  // The pieces lie scattered between the run and the made tokens; computing from tokens needs them
  // in one contiguous span.
  eval::TokensLease lease;
  std::vector<Token>& run = lease.get();
  pieces.each([&](const Token& p) { run.push_back(p); });
  return finish_pieces(run);
}

// A lone literal text is kept out of the shortcut because its escapes are still undecoded.
Result<Token> Evaluate::finish_pieces(std::span<const Token> pieces) {
  // One number or text is its own value (a negative number reads back as itself).
  if (pieces.size() == 1 && ((pieces[0].type == TokType::Num && pieces[0].value.is_number()) ||
                             (pieces[0].type == TokType::Str && !pieces[0].literal)))
    return Token::of_value(pieces[0].value, first_pos());
  // No variable table is passed, since every name has already been replaced by its value.
  if (auto direct = exprtext::evaluate_tokens(pieces, nullptr)) return to_token(*direct);
  // Starting at the end of the run leaves render nothing to read, so only the pieces are written
  // and evaluated.
  return resume(pieces, tokens_.size());
}

// Pieces are written first, then the call's output if there is one, then the rest of the run. With
// output, at must be the position of a token in the run, because tok() is dereferenced.
Result<Token> Evaluate::resume(std::span<const Token> pieces, size_t at, Value pending,
                               CallOutput* output) {
  idx_ = at;
  eval::BufferLease text;
  for (const Token& p : pieces) append_piece(text.get(), p);
  if (output) {
    CHECK(render_call_output(*output, *tok(), text.get(), pending));
    // Steps over the closing bar; render would otherwise take it for the start of another call.
    advance();
  }
  CHECK(render(text.get(), pending));
  if (!pending.is_none()) return Token::of_value(std::move(pending), first_pos());
  return finish(text.get());
}

Result<Token> Evaluate::start(const Rendered& rendered) {
  if (const Value* v = std::get_if<Value>(&rendered)) return wrap(*v);
  return finish(std::get<std::string>(rendered));
}

// Accepts numbers, texts and reference values as they are; any other value, such as none, is
// reported as invalid syntax.
Result<Token> Evaluate::wrap(const Value& value) {
  if (value.is_number() || value.is_str() || value.is_reference())
    return Token::of_value(value, first_pos());
  return fail(log_, "unexpected error occurred - invalid syntax", first_pos());
}

// The depth limit comes before the shortcuts, so even a lone token is refused past it. An empty
// run has no position of its own, so that error is reported at fallback.
Result<Token> Evaluate::evaluate_nested(std::span<const Token> run, const PosRef& fallback,
                                        const Plan* plan) {
  if (depth_ >= kMaxExpressionNesting)
    return fail(log_, "expression nested too deeply", run.empty() ? fallback : run.front().pos);
  if (run.size() == 1) {
    TokType type;
    if (const Value* v = eval::common_value(run.front(), vartable_, type))
      return Result<Token>(std::in_place, type, *v, run.front().pos);
    if (auto quick = eval::quick_value(run, vartable_)) return std::move(*quick);
  }
  // Nested runs count toward the one depth limit, so that literals nested around recursive
  // calls cannot outgrow the stack either.
  DepthGuard guard;
  Evaluate nested(run, vartable_, log_, fallback);
  // A depth above 0 makes evaluate_whole look for shared brackets, and parent_ is the way
  // brackets() climbs to them. The parent outlives nested, which exists only during this call.
  nested.depth_ = depth_ + 1;
  nested.parent_ = this;
  return plan ? nested.run_plan(*plan) : nested.evaluate_whole();
}

Status Evaluate::nested_value(const eval::SubRun& sub, const PosRef& fallback, Value& out) {
  const std::span<const Token> run = sub.tokens(tokens_);
  // The depth is tested here too, so that a lone token past the limit goes on to evaluate_nested
  // and fails there instead of being answered.
  if (depth_ < kMaxExpressionNesting && run.size() == 1 &&
      eval::quick_plain(run.front(), vartable_, out))
    return ok_status();
  TRY(Token t, evaluate_nested(run, fallback, sub.plan.get()));
  out = std::move(t.value);
  return ok_status();
}

// Builds an evaluator only when the run is not a single token with a ready value. The evaluator
// lives for this one expression, which is why it may hold log and fallback by reference.
Result<Token> evaluate_run(std::span<const Token> tokens, VarTable* vartable, const LogRef& log,
                           const PosRef& fallback) {
  if (auto quick = eval::quick_value(tokens, vartable)) return std::move(*quick);
  return Evaluate(tokens, vartable, log, fallback).evaluate_whole();
}

Result<std::vector<Token>> Evaluate::make_parameters() { return make_parameters(tokens_); }

// Fills the shared table of entry points and must run before anything evaluates through it. The
// lambdas adapt signatures, passing the variable table's address where a pointer is expected;
// resolve stops after as_string and so returns the text or value unevaluated.
void install_evaluator() {
  Evaluator& e = evaluator();
  e.value = [](const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback) {
    return evaluate_run(run, &vars, log, fallback);
  };
  e.plain_value = [](const Run& run, VarTable& vars, const LogRef& log, const PosRef& fallback) {
    return evaluate_run_value(run, &vars, log, fallback);
  };
  e.give = evaluate_give;
  e.give_value = give_value_by_plan;
  e.truth = evaluate_truth;
  e.store = store_value;
  e.count = eval::loop_count;
  e.assign_call = assign_user_call;
  e.compound = compound_value;
  e.resolve = [](std::span<const Token> run, VarTable& vars, const LogRef& log,
                 const PosRef& fallback) {
    return Evaluate(run, &vars, log, fallback).as_string();
  };
  e.arguments = evaluate_arguments;
  e.argument_values = argument_values;
}

}  // namespace tarnel
