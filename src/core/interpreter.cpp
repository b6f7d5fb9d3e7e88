#include "core/interpreter.h"

#include "core/exec.h"
#include "core/statement_loop.h"
#include "front/parser.h"

namespace tarnel {

namespace {

// Statements of one run share one context, and a token's context only ever goes from none
// to the context of the run that lexed it, so testing before storing saves the reference
// count traffic of storing the same pointer again.
inline void set_context(const Token& t, const ContextRef& context) {
  if (t.pos && t.pos->context != context) t.pos->set_context(context);
}

void set_context(std::span<const Token> tokens, const ContextRef& context) {
  for (const Token& t : tokens) set_context(t, context);
}

}  // namespace

void setall_to_context(const AST& node, const ContextRef& context) {
  set_context(node.name(), context);
  set_context(node.op(), context);
  set_context(node.tokens, context);
  set_context(node.names(), context);
  for (const Run& list : node.lists()) set_context(list, context);
  for (const AttrEntry& entry : node.chain()) {
    set_context(entry.name, context);
    set_context(entry.index, context);
  }
  if (node.body()) set_context(node.body()->tokens(), context);
  if (node.else_body()) set_context(node.else_body()->tokens(), context);
}

Status Interpreter::run_assignment(const AST& node) {
  DepthGuard depth;
  check_interrupt();
  if (store(node)) return ok_status();
  return exec_assignment(node, *this);
}

Result<Outcome> Interpreter::execute() { return run_list<true>(*ast_); }

Result<Outcome> Interpreter::run(const std::vector<AST>& body) { return run_list<false>(body); }

const std::vector<AST> kNoStatements;

Result<const std::vector<AST>*> parse_new_body(const Body& body, const LogRef& log) {
  if (body.tokens().empty()) {
    // Not owned: kNoStatements outlives every body.
    body.parsed = std::shared_ptr<const std::vector<AST>>(std::shared_ptr<void>(), &kNoStatements);
    return &kNoStatements;
  }
  TRY(std::vector<AST> statements, Parser(body, log).make_ast());
  body.parsed = std::make_shared<const std::vector<AST>>(std::move(statements));
  return body.parsed.get();
}

}  // namespace tarnel
