// if cond $( ... ) else $( ... ) and loop [count] $( ... ).
#include "front/brackets.h"
#include "front/parser.h"

namespace tarnel {

namespace {

// An if without else shares one empty body; parsing it is always empty.
BodyRef empty_body() {
  static const BodyRef body = std::make_shared<const Body>();
  return body;
}

}  // namespace

Result<BodyRef> Parser::read_body(const PosRef& opened_at) {
  // A ")" past the tokens this parser reads does not close it here.
  const size_t close = source_->closing(base_ + idx_);
  if (close == Source::kUnclosed || close >= base_ + tokens_.size())
    return fail(log_, "'$(' never closed", opened_at);
  auto body = std::make_shared<Body>();
  body->source = source_;
  body->begin = base_ + idx_ + 1;
  body->end = close;
  body->shared_context = shared_context_;
  seek(close - base_);
  return BodyRef(std::move(body));
}

Result<AST> Parser::make_if() {
  PosRef start_pos = tok_->pos;
  advance();
  AST node{};
  node.type = NodeKind::IfStatement;
  node.set_run(read_until("$("));
  if (node.tokens.empty()) return fail(log_, "no if expression", start_pos);
  if (!tok_) return fail(log_, "excepted '$('", start_pos);
  TRY(node.parts().body, read_body(tok_->pos));
  // Only an else right after the ")" belongs to this statement.
  const Token* next = peak_tok();
  if (!next || !next->is(TokType::Key, "else")) {
    node.parts().else_body = empty_body();
    return node;
  }
  advance();
  start_pos = tok_->pos;
  advance();
  if (!tok_ || !tok_->is(TokType::Op, "$(")) return fail(log_, "excepted '$('", start_pos);
  TRY(node.parts().else_body, read_body(tok_->pos));
  return node;
}

Result<AST> Parser::make_loop() {
  const PosRef start_pos = tok_->pos;
  advance();
  if (!tok_) return fail(log_, "excepted '$(' or number", start_pos);
  AST node{};
  node.type = NodeKind::LoopStatement;
  // An empty count marks an endless loop; a line end before "$(" is a count.
  node.set_run(read_until("$("));
  if (!tok_) return fail(log_, "excepted '$('", start_pos);
  TRY(node.parts().body, read_body(start_pos));
  return node;
}

}  // namespace tarnel
