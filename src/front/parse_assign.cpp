// name = expr, name op= expr, and a, b = x, y.
#include <string>

#include "front/brackets.h"
#include "front/parser.h"

namespace tarnel {

namespace {

std::string value_count(size_t n) { return std::to_string(n) + (n > 1 ? " values" : " value"); }

}  // namespace

Result<AST> Parser::make_var_assignment() {
  // The op right after the name is found from it.
  AST node = named_node(NodeKind::VarAssignment);
  node.assign = tok_->text().front();
  advance();
  // A terminator inside open brackets ends nothing: the expression goes on.
  TRY(size_t end, scan_brackets(tokens_, idx_, kAssignedValue, log_, nullptr));
  node.set_run(slice(idx_, end));
  seek(end);
  return node;
}

Result<AST> Parser::get_pack_vars() {
  AST node{};
  node.type = NodeKind::PackVarsAssignment;
  NodeParts& parts = node.parts();
  parts.names.push_back(*tok_);
  advance();
  CHECK(read_names(parts.names, /*comma_first=*/true, "=", "invalid variable declaring syntax",
                   "expected ','"));
  if (!tok_) return fail(log_, "expected '='", previous_tok()->pos);
  advance();

  // Only "(" and ")" count: a "," inside a table literal or a call splits the value.
  CHECK(read_values(kPackedValues, parts.lists));
  if (parts.names.size() != parts.lists.size())
    return fail(log_,
                "expected " + value_count(parts.names.size()) + " to unpack (got " +
                    value_count(parts.lists.size()) + ")",
                parts.names.front().pos);
  return node;
}

}  // namespace tarnel
