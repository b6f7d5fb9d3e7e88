#include "core/interpreter.h"

#include "base/depth.h"
#include "base/failures.h"
#include "core/evaluator.h"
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

}  // namespace

template <bool kSetContext>
inline Result<Outcome> Interpreter::run_list(const std::vector<AST>& list) {
  DepthGuard depth;
  for (const AST& node : list) {
    check_interrupt();
    if constexpr (kSetContext) setall_to_context(node, *context_);
    switch (node.type) {
      case NodeKind::VarAssignment:
        // Most assignments in a loop store a number their plan computes: no call around it.
        if (evaluator().store(node.name(), node.assign, node.tokens, vartable)) break;
        CHECK(exec_assignment(node, *this));
        break;
      case NodeKind::PackVarsAssignment:
        CHECK(exec_pack_assignment(node, *this));
        break;
      case NodeKind::NewFunc:
        CHECK(exec_new_func(node, *this));
        break;
      case NodeKind::LoadStatement:
        CHECK(execute_load(node, *this));
        break;
      case NodeKind::FuncCallback:
        CHECK(exec_call(node, *this));
        break;
      // These three end the list, or fail.
      case NodeKind::GiveStatement:
        return exec_give(node, *this);
      case NodeKind::SkipStatement:
        return exec_skip(node, *this);
      case NodeKind::StopStatement:
        return exec_stop(node, *this);
      case NodeKind::LoopStatement:
      case NodeKind::IfStatement: {
        Result<Outcome> r =
            node.type == NodeKind::LoopStatement ? exec_loop(node, *this) : exec_if(node, *this);
        if (!r.ok() || r.value() != Outcome::Done) return r;
        break;
      }
    }
  }
  return Outcome::Done;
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
