// The statement families that Interpreter::execute dispatches to, one file each.
#pragma once

#include <memory>
#include <vector>

#include "core/interpreter.h"

namespace tarnel {

Status exec_assignment(const AST& node, Interpreter& in);
Status exec_pack_assignment(const AST& node, Interpreter& in);
Status exec_new_func(const AST& node, Interpreter& in);
Status exec_call(const AST& node, Interpreter& in);
Result<StatementOutcome> exec_if(const AST& node, Interpreter& in);
Result<StatementOutcome> exec_loop(const AST& node, Interpreter& in);
Result<StatementOutcome> exec_give(const AST& node, Interpreter& in);
Result<StatementOutcome> exec_skip(const AST& node, Interpreter& in);
Result<StatementOutcome> exec_stop(const AST& node, Interpreter& in);

// The statements of a block or function body. A body parses the same way every time, so a
// successful parse is remembered on it (and lives as long as the body); a failing one is
// parsed, and reported, again.
Result<const std::vector<AST>*> parse_new_body(const Body& body, const LogRef& log);
inline Result<const std::vector<AST>*> parse_body(const Body& body, const LogRef& log) {
  if (body.parsed) return body.parsed.get();
  return parse_new_body(body, log);
}

// The token run that resolves an attribute chain: the name token, then for each of the first
// `count` entries "." name or "[" index value "]". Each index is evaluated here, once.
Result<TokenList> chain_run(const Token& name, const AttrChain& chain, size_t count,
                            Interpreter& in);

}  // namespace tarnel
