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
// known is the condition's truth where evaluator().truth told it, else -1.
Result<Outcome> exec_if(const AST& node, Interpreter& in, int known);
Result<Outcome> exec_loop(const AST& node, Interpreter& in);
Result<Outcome> exec_give(const AST& node, Interpreter& in);
Result<Outcome> exec_skip(const AST& node, Interpreter& in);
Result<Outcome> exec_stop(const AST& node, Interpreter& in);

// The statements of a block or function body, parsed now. A body parses the same way every
// time, so a successful parse is remembered on it (and lives as long as the body); a failing
// one is parsed, and reported, again.
Result<const std::vector<AST>*> parse_new_body(const Body& body, const LogRef& log);
// The list of an absent body.
extern const std::vector<AST> kNoStatements;
// The remembered statements of a body (kNoStatements for none); null while it has not been
// parsed successfully.
inline const std::vector<AST>* parsed_body(const BodyRef& body) {
  return body ? body->parsed.get() : &kNoStatements;
}

// The token run that resolves an attribute chain: the name token, then for each of the first
// `count` entries "." name or "[" index value "]". Each index is evaluated here, once.
Result<TokenList> chain_run(const Token& name, const AttrChain& chain, size_t count,
                            Interpreter& in);

}  // namespace tarnel
