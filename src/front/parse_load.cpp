// load a, b, c
#include "front/parser.h"

namespace tarnel {

Result<AST> Parser::make_load() {
  AST node{};
  node.type = NodeKind::LoadStatement;
  advance();
  bool want_name = true;
  while (tok_) {
    if (tok_->is_terminator()) break;
    if (want_name) {
      if (!tok_->is(TokType::Id)) return fail(log_, "expected identifier", tok_->pos);
      node.parts().names.push_back(*tok_);
      want_name = false;
    } else {
      // Anything but "," ends the list; make_ast's one move passes over it.
      if (!tok_->is(TokType::Op, ",")) break;
      want_name = true;
    }
    advance();
  }
  return node;
}

}  // namespace tarnel
