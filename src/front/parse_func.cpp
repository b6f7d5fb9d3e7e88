// func name p1, p2 $( body ) and func t.a[i]m p $( body ).
#include "front/parser.h"

namespace tarnel {

Result<AST> Parser::make_func() {
  const PosRef func_pos = tok_->pos;
  advance();
  if (!tok_) return fail(log_, "excepted function name", func_pos);
  if (!tok_->is(TokType::Id)) return fail(log_, "function name must be an identifier", tok_->pos);
  AST node{};
  node.type = NodeKind::NewFunc;
  node.name = *tok_;
  advance();
  if (!tok_) return fail(log_, "excepted arguments or '$('", func_pos);
  if (tok_->matches({TokType::Op}, {".", "["})) {
    TRY(node.chain, make_func_attributes());
    // Tokens that end with the chain leave no body to read.
    if (!tok_) return fail(log_, "excepted arguments or '$('", func_pos);
  }
  bool want_comma = false;
  while (tok_ && !tok_->is(TokType::Op, "$(")) {
    if (!want_comma) {
      if (!tok_->is(TokType::Id))
        return fail(log_, "argument names must be an identifier", tok_->pos);
      node.names.push_back(*tok_);
      want_comma = true;
    } else {
      if (!tok_->is(TokType::Op, ",")) return fail(log_, "excepted ','", tok_->pos);
      want_comma = false;
    }
    advance();
  }
  if (!tok_) return fail(log_, "excepted '$('", func_pos);
  const PosRef body_pos = tok_->pos;
  advance();
  TRY(node.body, read_body(body_pos));
  return node;
}

Result<AttrChain> Parser::make_func_attributes() {
  AttrChain chain;
  // The token right after an index names the member: t[0]m.
  CHECK(read_chain(chain, /*name_after_index=*/true));
  return chain;
}

}  // namespace tarnel
