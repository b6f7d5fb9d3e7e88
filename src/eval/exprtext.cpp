/*
 * Turns an expression text, a token run or a list of shape items into a tree of nodes, then
 * computes that tree to a value or a described failure. A source hands out one piece at a time,
 * and TreeBuilder descends through the grammar, appending nodes to a flat vector in which parents
 * refer to operands by index. Reading stops by exception, which parse() turns into a kind of
 * Parsed. Computing does not throw for a failed operation: it records the failure in the Failures
 * object of the run, and each step checks that before going on.
 */
#include "eval/exprtext.h"

#include <charconv>
#include <limits>
#include <new>
#include <optional>

#include "base/escapes.h"
#include "base/limits.h"
#include "eval/exprtext_sources.h"
#include "eval/exprtext_tree.h"
#include "eval/exprtext_values.h"

namespace tarnel::exprtext {

namespace {

// The grammar of the expression text over the pieces of any source, building the tree. It
// reads the whole text before anything is computed: a text that is not one expression is a
// syntax failure whatever a part of it would compute, and nesting beyond the limit is found
// where the reading reaches it.
template <class Source>
class TreeBuilder {
 public:
  TreeBuilder(Source& source, Tree& tree) : src_(source), tree_(tree) {}

  // The deepest nesting reached.
  int build() {
    // Loads the first piece. From here on a grammar method starts with cur_ on its own first piece
    // and returns with cur_ on the first piece it did not take.
    next();
    tree_.root = top();
    return deepest_;
  }

 private:
  void next() { src_.next(cur_); }

  // Counts the open nots, signs, parentheses and call groups, the places where the reading
  // recurses. A depth equal to the limit still passes, one more throws. The throw leaves depth_
  // raised, which is harmless because the builder is dropped with it.
  void enter() {
    if (++depth_ > kMaxExpressionNesting) throw NestingAbort{};
    if (depth_ > deepest_) deepest_ = depth_;
  }
  void leave() { --depth_; }

  // Returns an index, not a reference, since a later push_back may move the nodes.
  uint32_t add(Node n) {
    tree_.nodes.push_back(std::move(n));
    return uint32_t(tree_.nodes.size() - 1);
  }
  uint32_t add(Node::Kind kind, std::vector<uint32_t> operands) {
    Node n;
    n.kind = kind;
    n.operands = std::move(operands);
    return add(std::move(n));
  }
  uint32_t constant(XValue v) {
    Node n;
    n.kind = Node::Kind::Const;
    n.value = std::move(v);
    return add(std::move(n));
  }

  // A lone expression stands for itself, while a comma makes a tuple: "1" is 1, "1," is a tuple of
  // one, "1, 2" a tuple of two. Empty text is a syntax failure.
  uint32_t top() {
    if (cur_.kind == LexemeKind::End) syntax();
    const uint32_t first = expr();
    if (cur_.kind == LexemeKind::End) return first;
    if (cur_.kind != LexemeKind::Comma) syntax();
    return items(first, LexemeKind::End);
  }

  // The rest of a sequence after its first item, up to the closing piece (not consumed).
  uint32_t items(uint32_t first, LexemeKind close) {
    std::vector<uint32_t> all{first};
    while (cur_.kind == LexemeKind::Comma) {
      next();
      // A comma right before the close is accepted and adds no item. A doubled comma is not:
      // expr() then meets a comma and primary() rejects it.
      if (cur_.kind == close) break;
      all.push_back(expr());
      if (cur_.kind != LexemeKind::Comma && cur_.kind != close) syntax();
    }
    if (cur_.kind != close) syntax();
    return add(Node::Kind::Tuple, std::move(all));
  }

  uint32_t expr() { return chain(LexemeKind::Or, Node::Kind::Or, &TreeBuilder::conj); }
  uint32_t conj() { return chain(LexemeKind::And, Node::Kind::And, &TreeBuilder::negation); }

  // Gives one flat node per run of the same word, so "a or b or c" is a single Or with three
  // operands. A lone operand comes back without a wrapper. Or takes its operands from conj(), so
  // "and" binds tighter.
  uint32_t chain(LexemeKind op, Node::Kind kind, uint32_t (TreeBuilder::*operand)()) {
    const uint32_t first = (this->*operand)();
    if (cur_.kind != op) return first;
    std::vector<uint32_t> all{first};
    while (cur_.kind == op) {
      next();
      all.push_back((this->*operand)());
    }
    return add(kind, std::move(all));
  }

  // Sits above comparison, so "not 1 == 2" negates the whole comparison. Each repeated "not" is
  // one more level of nesting.
  uint32_t negation() {
    if (cur_.kind != LexemeKind::Not) return comparison();
    enter();
    next();
    const uint32_t v = negation();
    leave();
    return add(Node::Kind::Not, {v});
  }

  // Keeps a chain such as "1 < 2 < 3" in one node: ops[k - 1] and op_texts[k - 1] stand between
  // operands[k - 1] and operands[k]. Both must be taken before next() overwrites cur_.
  uint32_t comparison() {
    const uint32_t left = sum();
    if (!eval::is_comparison(cur_.kind)) return left;
    Node n;
    n.kind = Node::Kind::Compare;
    n.operands.push_back(left);
    while (eval::is_comparison(cur_.kind)) {
      n.ops.push_back(cur_.kind);
      n.op_texts.emplace_back(cur_.text);
      next();
      n.operands.push_back(sum());
    }
    return add(std::move(n));
  }

  // Keeps the operator of each step, so one node can mix the operators of a level. "1 - 2 + 3" has
  // operands 1, 2, 3 and ops Minus, Plus, to be folded from the left.
  uint32_t arith(bool (*is_op)(LexemeKind), uint32_t (TreeBuilder::*operand)()) {
    const uint32_t first = (this->*operand)();
    if (!is_op(cur_.kind)) return first;
    Node n;
    n.kind = Node::Kind::Arith;
    n.operands.push_back(first);
    while (is_op(cur_.kind)) {
      n.ops.push_back(cur_.kind);
      next();
      n.operands.push_back((this->*operand)());
    }
    return add(std::move(n));
  }
  static bool additive(LexemeKind k) { return k == LexemeKind::Plus || k == LexemeKind::Minus; }
  static bool multiplicative(LexemeKind k) {
    return k == LexemeKind::Star || k == LexemeKind::Slash;
  }
  uint32_t sum() { return arith(additive, &TreeBuilder::term); }
  uint32_t term() { return arith(multiplicative, &TreeBuilder::factor); }

  // A sign binds tighter than * and /, but looser than a call group: "-2 * 3" signs only the 2,
  // while "-1(2)" signs the result of the group.
  uint32_t factor() {
    if (!additive(cur_.kind)) return postfix();
    const LexemeKind op = cur_.kind;
    enter();
    next();
    const uint32_t v = factor();
    leave();
    Node n;
    n.kind = Node::Kind::Sign;
    n.op = op;
    n.operands.push_back(v);
    return add(std::move(n));
  }

  uint32_t postfix() {
    uint32_t v = primary();
    while (cur_.kind == LexemeKind::LParen) {
      // A call group: its first argument is computed, the others only read; then it fails.
      enter();
      next();
      std::vector<uint32_t> operands{v};
      if (cur_.kind != LexemeKind::RParen) {
        const uint32_t a = expr();
        operands.push_back(a);
        // Called only to check the syntax of the further arguments. The tuple node it adds stays
        // in the tree with nothing referring to it, so those arguments are never computed.
        if (cur_.kind == LexemeKind::Comma) items(a, LexemeKind::RParen);
        if (cur_.kind != LexemeKind::RParen) syntax();
      }
      next();
      leave();
      v = add(Node::Kind::CallGroup, std::move(operands));
    }
    return v;
  }

  uint32_t primary() {
    switch (cur_.kind) {
      case LexemeKind::Int: {
        // Copied because next() refills cur_. With num set the value is ready made and negate is
        // applied here, so the sign adds neither a Sign node nor a level of nesting. Without num
        // the text must be one that Integer::parse accepts.
        const Piece t = cur_;
        next();
        if (!t.num) return constant(XValue(*Integer::parse(t.text)));
        return constant(XValue(t.negate ? -t.num->as_int() : t.num->as_int()));
      }
      case LexemeKind::Float: {
        const Piece t = cur_;
        next();
        if (!t.num) return constant(XValue(parse_float(t.text)));
        return constant(XValue(t.negate ? -t.num->as_dec() : t.num->as_dec()));
      }
      case LexemeKind::Str: {
        // Quoted texts that follow each other join into one.
        std::string s;
        while (cur_.kind == LexemeKind::Str) {
          // Only the Written form still has escapes to resolve; the text of other forms is taken
          // as it is.
          if (cur_.form == Form::Written)
            append_unescaped(s, cur_.text);
          else
            s += cur_.text;
          next();
        }
        // Beside a slot it would join only when the slot holds a text.
        if (cur_.kind == LexemeKind::Slot) throw Unsupported{};
        return constant(XValue(std::move(s)));
      }
      case LexemeKind::Slot: {
        Node n;
        n.kind = Node::Kind::Slot;
        n.slot = cur_.slot;
        next();
        // Whether the neighbours join depends on what the slot holds, which is not known while the
        // tree is built.
        if (cur_.kind == LexemeKind::Str || cur_.kind == LexemeKind::Slot) throw Unsupported{};
        return add(std::move(n));
      }
      case LexemeKind::LParen:
        return parenthesized();
      case LexemeKind::Word: {
        // The view is read after next() has refilled cur_, so a source must keep the characters of
        // a word in place past that step.
        std::string_view w = cur_.text;
        next();
        if (w == "inf") return constant(XValue(std::numeric_limits<double>::infinity()));
        if (w == "nan") return constant(XValue(std::numeric_limits<double>::quiet_NaN()));
        Node n;
        // An unknown word is no syntax failure. It fails only when computed, so "1 or foo" gives
        // 1.
        n.kind = Node::Kind::Undefined;
        n.value = XValue(std::string(w));
        return add(std::move(n));
      }
      default:
        syntax();
    }
  }

  // "()" is the empty tuple, "(1)" is just 1 and "(1,)" is a tuple of one.
  uint32_t parenthesized() {
    enter();
    next();
    uint32_t v;
    if (cur_.kind == LexemeKind::RParen) {
      v = add(Node::Kind::Tuple, {});
    } else {
      v = expr();
      if (cur_.kind == LexemeKind::Comma) v = items(v, LexemeKind::RParen);
      if (cur_.kind != LexemeKind::RParen) syntax();
    }
    next();
    leave();
    return v;
  }

  static double parse_float(std::string_view text) {
    double d = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), d);
    if (res.ec == std::errc::result_out_of_range) {
      // Too large or too small for a double: the rounding goes to inf or 0.
      size_t e = text.find_first_of("eE");
      // from_chars leaves d unchanged when out of range, so the sign of the exponent decides:
      // 1e-999 gives 0, 1e999 gives inf, and so does a text without an exponent.
      bool negative_exponent =
          e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
      return negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return d;
  }

  Source& src_;
  Tree& tree_;
  Piece cur_;
  int depth_ = 0;
  int deepest_ = 0;
};

// The one place where the exceptions of the reading end. An exception of another type passes
// through to the caller.
template <class Source>
Parsed parse(Source& source) {
  Parsed out;
  try {
    out.depth = TreeBuilder<Source>(source, out.tree).build();
    out.kind = Parsed::Kind::Tree;
  } catch (const SyntaxAbort&) {
    out.kind = Parsed::Kind::Syntax;
  } catch (const NestingAbort&) {
    out.kind = Parsed::Kind::Nesting;
  } catch (const Unsupported&) {
    out.kind = Parsed::Kind::Unsupported;
  } catch (const std::bad_alloc&) {
    out.kind = Parsed::Kind::OutOfMemory;
  }
  // Drops a half-built tree, whose root may not be set.
  if (out.kind != Parsed::Kind::Tree) out.tree = Tree();
  return out;
}

// The items of a plan's run: a token gives the pieces the token source gives for it, a slot
// one slot piece.
class ShapeSource {
 public:
  explicit ShapeSource(std::span<const ShapeItem> items) : items_(items) {}
  // The end of one token is not the end of the run: the inner source is dropped and the loop goes
  // on to the next item. A token without pieces is thus passed over. After the last item each
  // further call gives the end piece again.
  void next(Piece& cur) {
    for (;;) {
      if (token_) {
        token_->next(cur);
        if (cur.kind != LexemeKind::End) return;
        token_.reset();
      }
      if (i_ >= items_.size()) {
        cur = Piece{};
        return;
      }
      const ShapeItem& item = items_[i_++];
      if (!item.token) {
        cur = Piece{};
        cur.kind = LexemeKind::Slot;
        cur.slot = item.slot;
        return;
      }
      // The span points at the item's own token, which must stay alive while its pieces are read.
      token_.emplace(std::span<const Token>(item.token, 1), nullptr);
    }
  }

 private:
  std::span<const ShapeItem> items_;
  size_t i_ = 0;
  std::optional<TokenSource> token_;
};

// What is neither an int nor a dec is read as a text, so a slot is expected to hold one of these
// three.
XValue slot_value(const Value& v) {
  if (v.is_int()) return XValue(v.as_int());
  if (v.is_dec()) return XValue(v.as_dec());
  return XValue(v.as_str());
}

// Computes a tree in the order the text reads: operands left to right, the right side of a
// decided or/and and the rest of a decided comparison chain not at all, nothing after the
// first failure.
class Computer {
 public:
  // slots needs an entry for each slot number that gets computed. The tree and the slots are only
  // referred to, so both must outlive run().
  Computer(const Tree& tree, std::span<const Value* const> slots) : tree_(tree), slots_(slots) {}

  TextOutcome run() {
    TextOutcome out;
    try {
      XValue v = node(tree_.root);
      // Must be asked before v is used: after a failure v is only a placeholder.
      if (failures_.failed()) {
        out.kind = TextOutcome::Kind::Failure;
        out.description = failures_.take();
      } else {
        out.kind = TextOutcome::Kind::Value;
        out.value = std::move(v);
      }
    } catch (const std::bad_alloc&) {
      out.kind = TextOutcome::Kind::Failure;
      out.description = kOutOfMemory;
    }
    return out;
  }

 private:
  bool failed() const { return failures_.failed(); }

  // After a failure the returned value means nothing, so callers check failed() before they use it
  // or compute a further operand.
  XValue node(uint32_t i) {
    const Node& n = tree_.nodes[i];
    switch (n.kind) {
      case Node::Kind::Const:
        return n.value;
      case Node::Kind::Slot:
        return slot_value(*slots_[n.slot]);
      case Node::Kind::Undefined:
        return failures_.fail("name '" + n.value.as_str() + "' is not defined");
      case Node::Kind::Not: {
        XValue v = node(n.operands[0]);
        if (failed()) return XValue();
        return XValue(!truthy(v));
      }
      case Node::Kind::Sign: {
        XValue v = node(n.operands[0]);
        if (failed()) return XValue();
        return unary(n.op, v, failures_);
      }
      case Node::Kind::Or:
      case Node::Kind::And: {
        // Or goes on while the value is false, And while it is true. The result is the deciding
        // operand itself, not a bool: "0 or 5" gives 5, and "2 and 0 and 7" gives 0 without
        // computing 7.
        const bool want = n.kind == Node::Kind::And;
        XValue v = node(n.operands[0]);
        for (size_t k = 1; k < n.operands.size(); ++k) {
          if (failed()) return XValue();
          if (truthy(v) != want) break;
          v = node(n.operands[k]);
        }
        return v;
      }
      case Node::Kind::Compare: {
        XValue left = node(n.operands[0]);
        for (size_t k = 1; k < n.operands.size(); ++k) {
          if (failed()) return XValue();
          XValue right = node(n.operands[k]);
          if (failed()) return XValue();
          bool holds = false;
          // The returned bool tells whether the comparison could be made, holds what it found.
          if (!compare(n.ops[k - 1], n.op_texts[k - 1], left, right, holds, failures_))
            return XValue();
          if (!holds) return XValue(false);
          // The right operand becomes the next left one, so a middle operand is computed once. In
          // "3 < 2 < foo" the first step already gives false and foo is not looked at.
          left = std::move(right);
        }
        return XValue(true);
      }
      case Node::Kind::Arith: {
        // Folds from the left: "10 - 4 - 3" goes 6, then 3. A failure of the last operator is left
        // for the caller to notice.
        XValue v = node(n.operands[0]);
        for (size_t k = 1; k < n.operands.size(); ++k) {
          if (failed()) return XValue();
          XValue r = node(n.operands[k]);
          if (failed()) return XValue();
          switch (n.ops[k - 1]) {
            case LexemeKind::Plus:
              v = add(std::move(v), r, failures_);
              break;
            case LexemeKind::Minus:
              v = subtract(v, r, failures_);
              break;
            case LexemeKind::Star:
              v = multiply(v, r, failures_);
              break;
            // The builder stores only the four operators, so this is Slash.
            default:
              v = divide(v, r, failures_);
          }
        }
        return v;
      }
      case Node::Kind::Tuple: {
        auto seq = std::make_shared<Sequence>();
        seq->reserve(n.operands.size());
        for (uint32_t o : n.operands) {
          seq->push_back(node(o));
          if (failed()) return XValue();
        }
        return XValue(SequenceRef(std::move(seq)));
      }
      case Node::Kind::CallGroup: {
        // The order decides which failure is reported: "foo(1)" reports the name foo, "5(foo)"
        // does too, and "5(1)" reports that an int is not callable.
        XValue callee = node(n.operands[0]);
        if (failed()) return XValue();
        if (n.operands.size() > 1) {
          node(n.operands[1]);
          if (failed()) return XValue();
        }
        return failures_.fail(std::string("'") + kind_name(callee.kind()) +
                              "' object is not callable");
      }
    }
    return XValue();
  }

  const Tree& tree_;
  std::span<const Value* const> slots_;
  Failures failures_;
};

}  // namespace

Parsed parse_text(std::string_view text) {
  TextSource source(text);
  return parse(source);
}

// Slots stay as numbers in the tree, so one parsed shape can be computed again with other values.
Parsed parse_shape(std::span<const ShapeItem> items) {
  ShapeSource source(items);
  return parse(source);
}

TextOutcome compute(const Tree& tree, std::span<const Value* const> slots) {
  return Computer(tree, slots).run();
}

// For a Parsed without a tree. The default turns Unsupported into a syntax outcome as well, so
// evaluate_tokens() returns before calling this for that kind.
TextOutcome outcome_of(const Parsed& parsed) {
  TextOutcome out;
  switch (parsed.kind) {
    case Parsed::Kind::Nesting:
      out.kind = TextOutcome::Kind::Failure;
      out.description = "expression nested too deeply";
      break;
    case Parsed::Kind::OutOfMemory:
      out.kind = TextOutcome::Kind::Failure;
      out.description = kOutOfMemory;
      break;
    default:
      out.kind = TextOutcome::Kind::Syntax;
  }
  return out;
}

TextOutcome evaluate(std::string_view text) {
  Parsed parsed = parse_text(text);
  if (parsed.kind != Parsed::Kind::Tree) return outcome_of(parsed);
  return compute(parsed.tree, {});
}

// nullopt is not a failure: it tells the caller that this run has to go through the rendering.
std::optional<TextOutcome> evaluate_tokens(std::span<const Token> run, const VarTable* vars) {
  // Calls, accesses and literals are common: turn them away before anything is thrown.
  for (const Token& t : run) {
    switch (t.type) {
      case TokType::Num:
      case TokType::Str:
      case TokType::Id:
      case TokType::CompOp:
      case TokType::Newline:
        break;
      case TokType::Op:
        if (rendering_only(t)) return std::nullopt;
        break;
      default:
        return std::nullopt;
    }
  }
  TokenSource source(run, vars);
  Parsed parsed = parse(source);
  if (parsed.kind == Parsed::Kind::Unsupported) return std::nullopt;
  // Stopped early (syntax, nesting): what the rendering would say of the rest comes first.
  if (parsed.kind != Parsed::Kind::Tree) {
    // Asks about the tokens the stopped reading did not reach, so it needs the same source object
    // in the state parse() left it. A finished tree needs no such check, as its run was read to
    // the end.
    if (!source.rest_supported()) return std::nullopt;
    return outcome_of(parsed);
  }
  return compute(parsed.tree, {});
}

}  // namespace tarnel::exprtext
