// name = expr, name op= expr, and a, b = x, y.
#include <string>

#include "front/parser.h"

namespace tarnel {

namespace {

const char* opener_of(const std::string& closer) { return closer == ")" ? "(" : "{"; }

std::string value_count(size_t n) { return std::to_string(n) + (n > 1 ? " values" : " value"); }

}  // namespace

Result<AST> Parser::make_var_assignment() {
  AST node{};
  node.type = NodeKind::VarAssignment;
  node.name = *tok_;
  advance();
  node.op = *tok_;
  advance();
  std::vector<const Token*> brackets;
  while (tok_) {
    // A terminator inside open brackets ends nothing: the expression goes on.
    if (tok_->is_terminator() && brackets.empty()) break;
    if (tok_->matches({TokType::Op}, {"(", "{"})) {
      brackets.push_back(tok_);
    } else if (tok_->matches({TokType::Op}, {")", "}"})) {
      const std::string& closer = tok_->text();
      if (brackets.empty()) return fail(log_, "unmatched '" + closer + "'", tok_->pos);
      const std::string& opener = brackets.back()->text();
      if (opener != opener_of(closer))
        return fail(log_,
                    "closing parenthesis '" + closer + "' does not match opening parenthesis '" +
                        opener + "'",
                    tok_->pos);
      brackets.pop_back();
    }
    node.tokens.push_back(*tok_);
    advance();
  }
  if (!brackets.empty())
    return fail(log_, "'" + brackets.back()->text() + "' has never closed", brackets.back()->pos);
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

  // Only "(" and ")" are tracked: a "," inside a table literal or a call splits the value.
  std::vector<const Token*> brackets;
  TokenList val;
  while (tok_) {
    if (tok_->is_terminator()) {
      if (brackets.empty()) break;
    } else if (tok_->is(TokType::Op, "(")) {
      brackets.push_back(tok_);
    } else if (tok_->is(TokType::Op, ")")) {
      if (brackets.empty()) return fail(log_, "unmatched ')'", tok_->pos);
      brackets.pop_back();
    } else if (tok_->is(TokType::Op, ",")) {
      if (!brackets.empty()) return fail(log_, "'(' never closed", brackets.back()->pos);
      node.lists.push_back(std::move(val));
      val.clear();
      advance();
      continue;
    }
    val.push_back(*tok_);
    advance();
  }
  if (!val.empty()) node.lists.push_back(std::move(val));
  if (node.names.size() != node.lists.size())
    return fail(log_,
                "expected " + value_count(node.names.size()) + " to unpack (got " +
                    value_count(node.lists.size()) + ")",
                node.names.front().pos);
  return node;
}

}  // namespace tarnel
