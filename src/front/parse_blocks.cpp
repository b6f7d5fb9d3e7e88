// if cond $( ... ) else $( ... ) and loop [count] $( ... ).
#include "front/parser.h"

namespace tarnel {

namespace {

// An if without else shares one empty body; parsing it is always empty.
BodyRef empty_body() {
  static const BodyRef body = std::make_shared<const Body>();
  return body;
}

}  // namespace

bool Parser::scan_body(TokenList& body) {
  int depth = 0;
  while (tok_) {
    // A ")" closes whichever of "(" and "$(" is open innermost.
    if (tok_->matches({TokType::Op}, {"(", "$("})) {
      ++depth;
    } else if (tok_->is(TokType::Op, ")")) {
      if (depth == 0) return true;
      --depth;
    }
    body.push_back(*tok_);
    advance();
  }
  return false;
}

Result<AST> Parser::make_if() {
  PosRef start_pos = tok_->pos;
  advance();
  AST node{};
  node.type = NodeKind::IfStatement;
  while (tok_ && !tok_->is(TokType::Op, "$(")) {
    node.tokens.push_back(*tok_);
    advance();
  }
  if (node.tokens.empty()) return fail(log_, "no if expression", start_pos);
  if (!tok_) return fail(log_, "excepted '$('", start_pos);
  start_pos = tok_->pos;
  advance();
  auto body = std::make_shared<Body>();
  if (!scan_body(body->tokens)) return fail(log_, "'$(' never closed", start_pos);
  node.body = std::move(body);
  // Only an else right after the ")" belongs to this statement.
  const Token* next = peak_tok();
  if (!next || !next->is(TokType::Key, "else")) {
    node.else_body = empty_body();
    return node;
  }
  advance();
  start_pos = tok_->pos;
  advance();
  if (!tok_ || !tok_->is(TokType::Op, "$(")) return fail(log_, "excepted '$('", start_pos);
  start_pos = tok_->pos;
  advance();
  auto else_body = std::make_shared<Body>();
  if (!scan_body(else_body->tokens)) return fail(log_, "'$(' never closed", start_pos);
  node.else_body = std::move(else_body);
  return node;
}

Result<AST> Parser::make_loop() {
  const PosRef start_pos = tok_->pos;
  advance();
  if (!tok_) return fail(log_, "excepted '$(' or number", start_pos);
  AST node{};
  node.type = NodeKind::LoopStatement;
  // An empty count marks an endless loop; a line end before "$(" is a count.
  while (tok_ && !tok_->is(TokType::Op, "$(")) {
    node.tokens.push_back(*tok_);
    advance();
  }
  if (!tok_) return fail(log_, "excepted '$('", start_pos);
  advance();
  auto body = std::make_shared<Body>();
  if (!scan_body(body->tokens)) return fail(log_, "'$(' never closed", start_pos);
  node.body = std::move(body);
  return node;
}

}  // namespace tarnel
