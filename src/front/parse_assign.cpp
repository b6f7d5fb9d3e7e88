// name = expr, name op= expr, and a, b = x, y.
#include <string>

#include "front/brackets.h"
#include "front/parser.h"

namespace tarnel {

namespace {

std::string value_count(size_t n) { return std::to_string(n) + (n > 1 ? " values" : " value"); }

}  // namespace

Result<AST> Parser::make_var_assignment() {
  AST node{};
  node.type = NodeKind::VarAssignment;
  node.name = *tok_;
  advance();
  node.op = *tok_;
  advance();
  // A terminator inside open brackets ends nothing: the expression goes on.
  TRY(size_t end, scan_brackets(tokens_, idx_, kAssignedValue, log_, nullptr));
  node.tokens = slice(idx_, end);
  seek(end);
  return node;
}

Result<AST> Parser::get_pack_vars() {
  AST node{};
  node.type = NodeKind::PackVarsAssignment;
  node.names.push_back(*tok_);
  advance();
  bool want_comma = true;
  while (tok_) {
    if (tok_->is(TokType::Op, "=")) break;
    if (!want_comma) {
      if (!tok_->is(TokType::Id)) return fail(log_, "invalid variable declaring syntax", tok_->pos);
      node.names.push_back(*tok_);
      want_comma = true;
    } else {
      if (!tok_->is(TokType::Op, ",")) return fail(log_, "expected ','", tok_->pos);
      want_comma = false;
    }
    advance();
  }
  if (!tok_) return fail(log_, "expected '='", previous_tok()->pos);
  advance();

  // Only "(" and ")" count: a "," inside a table literal or a call splits the value.
  size_t part = idx_;
  TRY(size_t end, scan_brackets(tokens_, idx_, kPackedValues, log_, nullptr, [&](size_t comma) {
        node.lists.push_back(slice(part, comma));
        part = comma + 1;
        return ok_status();
      }));
  if (end > part) node.lists.push_back(slice(part, end));
  seek(end);
  if (node.names.size() != node.lists.size())
    return fail(log_,
                "expected " + value_count(node.names.size()) + " to unpack (got " +
                    value_count(node.lists.size()) + ")",
                node.names.front().pos);
  return node;
}

}  // namespace tarnel
