/*
 * Renders a statement node as one line of text and defines the shared empty parts that nodes fall
 * back on. The text starts with the kind's name, then the node's type picks which parts follow and
 * in what order, each appended to the same string by a small helper. Bodies are shown as their
 * tokens and not as parsed statements, so rendering a node never parses or runs anything.
 */
#include "front/ast.h"

namespace tarnel {

std::string_view kind_name(NodeKind k) {
  switch (k) {
    case NodeKind::VarAssignment:
      return "var_assignment";
    case NodeKind::PackVarsAssignment:
      return "pack_vars_assignment";
    case NodeKind::NewFunc:
      return "new_func";
    case NodeKind::FuncCallback:
      return "func_callback";
    case NodeKind::IfStatement:
      return "if_statement";
    case NodeKind::LoopStatement:
      return "loop_statement";
    case NodeKind::GiveStatement:
      return "give_statement";
    case NodeKind::LoadStatement:
      return "load_statement";
    case NodeKind::SkipStatement:
      return "skip_statement";
    case NodeKind::StopStatement:
      return "stop_statement";
  }
  // Every enumerator returns above, so only a value outside the enum gets here; a new kind needs
  // its own case or it shows as "?".
  return "?";
}

// The accessors hand out references to these two, so they need static storage: a temporary would
// leave the caller with a dangling reference.
const Token AST::kNoToken;
const NodeParts AST::kNoParts;

}  // namespace tarnel

namespace tarnel {

namespace {

// The separator goes before every token but the first, so an empty run gives "[]" and three tokens
// give two commas.
void add_tokens(std::string& out, std::span<const Token> tokens) {
  out += '[';
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i) out += ", ";
    out += display(tokens[i]);
  }
  out += ']';
}

// Each run keeps its own brackets, so two values of one token each read as "[[a], [b]]" and stay
// distinct from one value of two tokens.
void add_lists(std::string& out, const std::vector<Run>& lists) {
  out += '[';
  for (size_t i = 0; i < lists.size(); ++i) {
    if (i) out += ", ";
    add_tokens(out, lists[i]);
  }
  out += ']';
}

// is_attr decides which member of an entry is read, name or index. A chain of one attribute and
// one index gives two pairs, "[['attr', ...], ['val', [...]]]".
void add_chain(std::string& out, const AttrChain& chain) {
  out += '[';
  for (size_t i = 0; i < chain.size(); ++i) {
    if (i) out += ", ";
    if (chain[i].is_attr) {
      out += "['attr', " + display(chain[i].name) + "]";
    } else {
      out += "['val', ";
      add_tokens(out, chain[i].index);
      out += ']';
    }
  }
  out += ']';
}

// A null body, such as that of an if without else, shows as "[]", just as an empty one does.
void add_body(std::string& out, const BodyRef& body) {
  add_tokens(out, body ? body->tokens() : std::span<const Token>());
}

}  // namespace

std::string display(const AST& node) {
  std::string out(kind_name(node.type));
  out += ": (";
  switch (node.type) {
    case NodeKind::VarAssignment:
      out += display(node.name()) + ", " + display(node.op()) + ", ";
      add_tokens(out, node.tokens);
      break;
    case NodeKind::PackVarsAssignment:
      add_tokens(out, node.names());
      out += ", ";
      add_lists(out, node.lists());
      break;
    case NodeKind::NewFunc:
      out += display(node.name()) + ", ";
      add_chain(out, node.chain());
      out += ", ";
      add_tokens(out, node.names());
      out += ", ";
      add_body(out, node.body());
      break;
    case NodeKind::FuncCallback:
      out += display(node.name()) + ", ";
      add_chain(out, node.chain());
      out += ", ";
      add_tokens(out, node.tokens);
      break;
    case NodeKind::IfStatement:
      add_tokens(out, node.tokens);
      out += ", ";
      add_body(out, node.body());
      out += ", ";
      add_body(out, node.else_body());
      break;
    case NodeKind::LoopStatement:
      add_tokens(out, node.tokens);
      out += ", ";
      add_body(out, node.body());
      break;
    case NodeKind::GiveStatement:
      out += display(node.name()) + ", ";
      add_lists(out, node.lists());
      break;
    case NodeKind::LoadStatement:
      add_tokens(out, node.names());
      break;
    case NodeKind::SkipStatement:
    case NodeKind::StopStatement:
      out += display(node.name());
      break;
  }
  out += ')';
  return out;
}

}  // namespace tarnel
