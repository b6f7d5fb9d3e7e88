// give v1, v2: values split at the commas outside every bracket.
#include "front/brackets.h"
#include "front/parser.h"

namespace tarnel {

Result<AST> Parser::make_give() {
  AST node{};
  node.type = NodeKind::GiveStatement;
  node.name = *tok_;
  advance();
  // "(", "{" and the "|" of a call; a "|" closes the innermost open "|".
  size_t part = idx_;
  TRY(size_t end, scan_brackets(tokens_, idx_, kGivenValues, log_, nullptr, [&](size_t comma) {
        node.lists.push_back(slice(part, comma));
        part = comma + 1;
        return ok_status();
      }));
  if (end > part) node.lists.push_back(slice(part, end));
  seek(end);
  return node;
}

}  // namespace tarnel
