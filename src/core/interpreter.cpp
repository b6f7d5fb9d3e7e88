#include "core/interpreter.h"

#include "base/depth.h"
#include "base/failures.h"
#include "core/exec.h"
#include "core/load.h"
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

// Every token of the node, down to the tokens of its bodies and attribute chain.
void setall_to_context(const AST& node, const ContextRef& context) {
  set_context(node.name, context);
  set_context(node.op, context);
  set_context(node.tokens, context);
  set_context(node.names, context);
  for (const TokenList& list : node.lists) set_context(list, context);
  for (const AttrEntry& entry : node.chain) {
    set_context(entry.name, context);
    set_context(entry.index, context);
  }
  if (node.body) set_context(node.body->tokens(), context);
  if (node.else_body) set_context(node.else_body->tokens(), context);
}

}  // namespace

Result<StatementOutcome> Interpreter::execute() {
  DepthGuard depth;
  for (const AST& node : ast) {
    check_interrupt();
    if (!contexted) setall_to_context(node, context);
    Status done = ok_status();
    switch (node.type) {
      case NodeKind::VarAssignment:
        done = exec_assignment(node, *this);
        break;
      case NodeKind::PackVarsAssignment:
        done = exec_pack_assignment(node, *this);
        break;
      case NodeKind::NewFunc:
        done = exec_new_func(node, *this);
        break;
      case NodeKind::LoadStatement:
        done = execute_load(node, *this);
        break;
      case NodeKind::FuncCallback:
        done = exec_call(node, *this);
        break;
      case NodeKind::GiveStatement:
      case NodeKind::SkipStatement:
      case NodeKind::StopStatement:
      case NodeKind::LoopStatement:
      case NodeKind::IfStatement: {
        Result<StatementOutcome> r = node.type == NodeKind::GiveStatement   ? exec_give(node, *this)
                                     : node.type == NodeKind::SkipStatement ? exec_skip(node, *this)
                                     : node.type == NodeKind::StopStatement ? exec_stop(node, *this)
                                     : node.type == NodeKind::LoopStatement ? exec_loop(node, *this)
                                                                            : exec_if(node, *this);
        if (!r.ok() || r.value().kind != StatementOutcome::Kind::Done) return r;
        continue;
      }
    }
    if (!done.ok()) return Failure{done.error()};
  }
  return StatementOutcome{};
}

Result<const std::vector<AST>*> parse_new_body(const Body& body, const LogRef& log) {
  if (body.tokens().empty()) {
    static const std::vector<AST> empty;
    return &empty;
  }
  TRY(std::vector<AST> statements, Parser(body, log).make_ast());
  body.parsed = std::make_shared<const std::vector<AST>>(std::move(statements));
  return body.parsed.get();
}

}  // namespace tarnel
