// give v1, v2: values split at the commas outside every bracket.
#include "front/parser.h"

namespace tarnel {

Result<AST> Parser::make_give() {
  AST node{};
  node.type = NodeKind::GiveStatement;
  node.name = *tok_;
  advance();
  // "(", "{" and the "|" of a call; a "|" closes the innermost open "|".
  CHECK(read_values(kGivenValues, node.lists));
  return node;
}

}  // namespace tarnel
