// give v1, v2: values split at the commas outside every bracket.
#include "front/parser.h"

namespace tarnel {

Result<AST> Parser::make_give() {
  AST node = named_node(NodeKind::GiveStatement);
  // "(", "{" and the "|" of a call; a "|" closes the innermost open "|".
  CHECK(read_values(kGivenValues, node.parts().lists));
  return node;
}

}  // namespace tarnel
