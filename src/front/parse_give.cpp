// give v1, v2: values split at the commas outside every bracket.
#include "front/parser.h"

namespace tarnel {

Result<AST> Parser::make_give() {
  AST node{};
  node.type = NodeKind::GiveStatement;
  node.name = *tok_;
  advance();
  // "(", "{" and the "|" of a call; a "|" closes the innermost open "|".
  std::vector<const Token*> brackets;
  auto never_closed = [&](const Token* open) {
    return fail(log_, "'" + open->text() + "' never closed", open->pos);
  };
  TokenList val;
  while (tok_) {
    if (tok_->is_terminator()) {
      if (brackets.empty()) break;
    } else if (tok_->matches({TokType::Op}, {"(", "{"})) {
      brackets.push_back(tok_);
    } else if (tok_->is(TokType::Op, "|")) {
      if (!brackets.empty() && brackets.back()->is(TokType::Op, "|"))
        brackets.pop_back();
      else
        brackets.push_back(tok_);
    } else if (tok_->matches({TokType::Op}, {")", "}"})) {
      if (brackets.empty()) return fail(log_, "unmatched '" + tok_->text() + "'", tok_->pos);
      const Token* open = brackets.back();
      brackets.pop_back();
      if (!open->is(TokType::Op, tok_->is(TokType::Op, ")") ? "(" : "{")) return never_closed(open);
    } else if (tok_->is(TokType::Op, ",")) {
      if (!brackets.empty()) return never_closed(brackets.back());
      node.lists.push_back(std::move(val));
      val.clear();
      advance();
      continue;
    }
    val.push_back(*tok_);
    advance();
  }
  if (!brackets.empty()) return never_closed(brackets.back());
  if (!val.empty()) node.lists.push_back(std::move(val));
  return node;
}

}  // namespace tarnel
