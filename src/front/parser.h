// Turns a token list into statement nodes. Block and function bodies stay spans of it.
#pragma once

#include <span>
#include <vector>

#include "base/log.h"
#include "base/result.h"
#include "front/ast.h"
#include "front/brackets.h"
#include "front/source.h"
#include "front/token.h"

namespace tarnel {

class Parser {
 public:
  // Every statement of the source. The tokens are read in place, never copied or changed;
  // the nodes' runs point into them, so the caller keeps the source as long as the nodes.
  Parser(SourceRef source, LogRef log);
  // The statements of a body.
  Parser(const Body& body, LogRef log);

  // The statements in source order, or the first syntax error (and no statements at all).
  Result<std::vector<AST>> make_ast();

 private:
  // About how many statements this level holds, as many as it has terminators outside
  // parentheses (the bodies within are stepped over, so this stays linear over nesting).
  size_t statements_estimate() const;

  // Cursor. Every statement parser starts on its statement's first token and returns on its
  // last one (the terminator, the ")" of its last block, or past the end); make_ast then
  // moves exactly one token on.
  void advance();
  void seek(size_t idx);
  const Token* peak_tok() const;
  const Token* previous_tok() const;

  Result<AST> make_var_assignment();
  Result<AST> get_pack_vars();
  Result<AST> make_func();
  Result<AttrChain> make_func_attributes();
  Result<AST> make_func_callback();
  // .name and [index] steps; in a definition the token after an index is a member name.
  Status read_chain(AttrChain& chain, bool name_after_index);
  // On the "[" of an index: appends its "val" entry and stops on the closing "]".
  Status read_index(AttrChain& chain);
  Result<AST> make_if();
  Result<AST> make_loop();
  // On a "$(": the body up to its ")", stopping on that; a failure reported at opened_at
  // when the tokens run out first.
  Result<BodyRef> read_body(const PosRef& opened_at);
  // A node of the kind named by the current token; the cursor moves past it.
  AST named_node(NodeKind kind);
  // The tokens from the current one up to the "op" token `stop`, where it stops (or past the
  // end).
  Run read_until(std::string_view stop);
  // The tokens from begin up to end (not included), in place.
  Run slice(size_t begin, size_t end) const;
  // From the current token to the end of the statement: the values parted by the commas that
  // the rules let part them, an empty last one left out. Stops on the statement's end.
  Status read_values(const BracketRules& rules, std::vector<Run>& values);
  // Names parted by commas, up to the "op" token `stop`, where it stops (or past the end).
  // A token that is not the name or comma wanted is a failure: not_a_name or not_a_comma.
  Status read_names(TokenList& names, bool comma_first, std::string_view stop,
                    const char* not_a_name, const char* not_a_comma);
  Result<AST> make_give();
  Result<AST> make_load();

  SourceRef source_;
  Context* shared_context_ = nullptr;  // of the body parsed, handed to the bodies within
  size_t base_ = 0;                    // where tokens_ begins in the source
  std::span<const Token> tokens_;      // what is parsed
  size_t idx_ = 0;
  const Token* tok_ = nullptr;  // null past the end
  LogRef log_;
};

}  // namespace tarnel
