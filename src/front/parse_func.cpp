// func name p1, p2 $( body ) and func t.a[i]m p $( body ).
#include "front/parser.h"

namespace tarnel {

Result<AST> Parser::make_func() {
  const PosRef func_pos = tok_->pos;
  advance();
  if (!tok_) return fail(log_, "excepted function name", func_pos);
  if (!tok_->is(TokType::Id)) return fail(log_, "function name must be an identifier", tok_->pos);
  AST node = named_node(NodeKind::NewFunc);
  if (!tok_) return fail(log_, "excepted arguments or '$('", func_pos);
  if (tok_->matches({TokType::Op}, {".", "["})) {
    TRY(node.parts().chain, make_func_attributes());
    // Tokens that end with the chain leave no body to read.
    if (!tok_) return fail(log_, "excepted arguments or '$('", func_pos);
  }
  CHECK(read_names(node.parts().names, /*comma_first=*/false, "$(",
                   "argument names must be an identifier", "excepted ','"));
  if (!tok_) return fail(log_, "excepted '$('", func_pos);
  TRY(node.parts().body, read_body(tok_->pos));
  return node;
}

Result<AttrChain> Parser::make_func_attributes() {
  AttrChain chain;
  // The token right after an index names the member: t[0]m.
  CHECK(read_chain(chain, /*name_after_index=*/true));
  return chain;
}

}  // namespace tarnel
