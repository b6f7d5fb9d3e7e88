// Statement nodes. Block and function bodies stay spans of the lexed tokens, parsed when they
// run.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "front/source.h"
#include "front/token.h"

namespace tarnel {

struct AST;
class VarTable;

// What the evaluator compiles a token run into at its second evaluation; opaque here.
struct Plan;
using PlanRef = std::shared_ptr<const Plan>;

// A token run of a syntax node: its tokens in place in the list they were lexed in, which
// outlives the node, with the plan the evaluator keeps for it. The run never changes once
// parsed, so neither does its plan.
struct Run : std::span<const Token> {
  Run() = default;
  Run(std::span<const Token> tokens) : std::span<const Token>(tokens) {}  // NOLINT
  mutable PlanRef plan;
  // An assignment's store way, the one its plan keeps, once its first store found it: the
  // statement loop calls it without going through the plan. Before the flags, so that a node
  // keeps its kind in the room they leave.
  mutable bool (*store)(const Token& name, char op, const Run& run, VarTable& vars) = nullptr;
  mutable bool evaluated = false;  // once: the plan is made at the next evaluation
  // Its plan is one call, whose callee was a user function when it last ran.
  mutable bool user_call = false;
};

// A block or function body: the tokens between "$(" and its ")", in place in the source they
// were lexed in, which the body keeps alive. The parse of a body depends only on its tokens,
// so the interpreter may remember a successful one here.
struct Body {
  std::span<const Token> tokens() const {
    if (!source) return {};
    return std::span<const Token>(source->tokens).subspan(begin, end - begin);
  }

  SourceRef source;  // none for an empty body of no source
  size_t begin = 0;
  size_t end = 0;
  mutable std::shared_ptr<const std::vector<AST>> parsed;
  // The one context every token of the body holds, once a call found them all alike. A
  // token's context only ever goes from none to the context of the run that lexed it, so
  // once alike they stay alike: a call need not visit every token again, and the bodies cut
  // from this one start out knowing it.
  mutable Context* shared_context = nullptr;
};
using BodyRef = std::shared_ptr<const Body>;

enum class NodeKind : uint8_t {
  VarAssignment,
  PackVarsAssignment,
  NewFunc,
  FuncCallback,
  IfStatement,
  LoopStatement,
  GiveStatement,
  LoadStatement,
  SkipStatement,
  StopStatement,
};

// "var_assignment", "pack_vars_assignment", ...
std::string_view kind_name(NodeKind k);

// One step of an attribute chain: ".name" (attr) or "[index]" (val).
struct AttrEntry {
  bool is_attr;
  Token name;  // attr: the member name token
  Run index;   // val: the tokens between "[" and its "]"
};
using AttrChain = std::vector<AttrEntry>;

// The parts only some kinds use, kept apart so that the common statements stay small.
struct NodeParts {
  TokenList names;
  std::vector<Run> lists;
  AttrChain chain;
  BodyRef body;
  BodyRef else_body;
};

// The parts of a statement by kind; parts a kind does not use read as empty.
//   VarAssignment:      name = varname, op = assign, tokens = the expression
//   PackVarsAssignment: names = pack, lists = one token list per value
//   NewFunc:            name = funcname, chain = attributes, names = arguments, body = codes
//   FuncCallback:       name = funcname, chain = attributes, tokens = argument tokens
//   IfStatement:        tokens = condition, body = codes, else_body = else_codes
//   LoopStatement:      tokens = number (empty: no count), body = codes
//   GiveStatement:      name = the give keyword, lists = one token list per value
//   LoadStatement:      names = imports
//   SkipStatement, StopStatement: name = the keyword
// The name and op tokens are those of the token list the node was parsed from, which
// outlives it: the name is found from the run (a kind without one has an empty run where
// its name is), and an assignment's op is the token after its name.
struct AST {
  // Set by set_run, which keeps the name where it was. The kind and the name's place sit in
  // the room the run leaves after its last member: a script holds a node per line.
  [[no_unique_address]] Run tokens;
  NodeKind type{};
  // For an assignment: its op's first character, '=' for a plain one ('+' for "+=", ...).
  char assign = 0;

  const Token& name() const { return name_at_ == kNoName ? kNoToken : tokens.data()[name_at_]; }
  // The name of an assignment, which every assignment has.
  const Token& assigned_name() const { return tokens.data()[name_at_]; }
  const Token& op() const {
    return type == NodeKind::VarAssignment ? tokens.data()[name_at_ + 1] : kNoToken;
  }
  const TokenList& names() const { return parts_ ? parts_->names : kNoParts.names; }
  const std::vector<Run>& lists() const { return parts_ ? parts_->lists : kNoParts.lists; }
  const AttrChain& chain() const { return parts_ ? parts_->chain : kNoParts.chain; }
  const BodyRef& body() const { return parts_ ? parts_->body : kNoParts.body; }
  const BodyRef& else_body() const { return parts_ ? parts_->else_body : kNoParts.else_body; }

  // The name, a token of the list the node is parsed from.
  void set_name(const Token& t) {
    tokens = std::span<const Token>(&t, 0);
    name_at_ = 0;
  }
  void set_run(std::span<const Token> run) {
    const Token* name = name_at_ == kNoName ? nullptr : tokens.data() + name_at_;
    tokens = run;
    if (name) name_at_ = static_cast<int32_t>(name - run.data());
  }
  // The parts to fill, made at the first use.
  NodeParts& parts() {
    if (!parts_) parts_ = std::make_unique<NodeParts>();
    return *parts_;
  }

 private:
  // What a node without the part reads; made before anything is parsed.
  static const Token kNoToken;
  static const NodeParts kNoParts;

  static constexpr int32_t kNoName = INT32_MIN;
  int32_t name_at_ = kNoName;  // where the name is, counted from the run's first token
  std::unique_ptr<NodeParts> parts_;
};

// "kind: (values...)", as the node would show its parts.
std::string display(const AST& node);

}  // namespace tarnel
