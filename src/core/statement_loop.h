// The statement loop, in line where a run starts: in Interpreter::run, and in a function's
// call, which starts one for every step of a recursion.
#pragma once

#include <vector>

#include "base/depth.h"
#include "base/failures.h"
#include "core/evaluator.h"
#include "core/exec.h"
#include "core/interpreter.h"
#include "core/load.h"

namespace tarnel {

// Every token of the node, down to the tokens of its bodies and attribute chain.
void setall_to_context(const AST& node, const ContextRef& context);

// The early return of a call's if body (give n), as the nested run of a body of one give
// runs it: its depth and interrupt check at the same points.
template <bool kCallBody>
[[gnu::always_inline]] inline Result<Outcome> Interpreter::run_only_give(const AST& only) {
  // A give in place nests nothing: the guard's test alone stands for the guard there.
  check_depth();
  check_interrupt();
  // A call's early return with its lookup in line.
  if constexpr (kCallBody) {
    if (give_in_place<true>(only, *this)) return Outcome::Give;
  }
  DepthGuard give_depth;
  return exec_give(only, *this);
}

[[gnu::always_inline]] inline bool Interpreter::store(const AST& node) {
  const Run& run = node.tokens;
  if (run.store && evaluator().plans)
    return run.store(node.assigned_name(), node.assign, run, vartable);
  return evaluator().store(node.assigned_name(), node.assign, run, vartable);
}

template <bool kSetContext>
[[gnu::always_inline]] inline Result<Outcome> Interpreter::run_list(const std::vector<AST>& list) {
  DepthGuard depth;
  return run_nodes<kSetContext, false>(list.data(), list.data() + list.size());
}

// A call's body, as run_list runs it; an if statement that leads it, its bodies known parsed,
// taken without looking them up, and a chosen body that is empty, one give or one assignment
// run here as exec_if runs it, and the give that ends the body after it as the loop gives it.
// The interpreter is made only for a statement that needs one: it holds nothing that one
// statement leaves to the next.
[[gnu::always_inline]] inline Result<Outcome> Interpreter::run_call(
    const std::vector<AST>& list, const Function::Shape& shape, const LogRef& log,
    VarTable& vartable, Given& given, Value* given_value) {
  DepthGuard depth;
  const AST* node = list.data();
  const AST* const end = node + list.size();
  const AST* only = nullptr;
  int known = -1;
  bool lead_left = false;  // the leading if, to run with the interpreter
  if (shape.then_branch.statements) {
    check_interrupt();
    known = evaluator().truth(node->tokens, vartable);
    const Function::Shape::Branch* chosen = known > 0    ? &shape.then_branch
                                            : known == 0 ? &shape.else_branch
                                                         : nullptr;
    if (chosen && chosen->empty) {
      ++node;
      // The give that ends the body, for a caller that keeps the value alone, as the loop
      // gives it.
      if (shape.tail_give && given_value) {
        check_interrupt();
        CHECK(evaluator().give_value(*shape.tail_give, vartable, log, *shape.tail_pos, *given_value,
                                     given));
        return Outcome::Give;
      }
    } else {
      only = chosen && evaluator().plans ? chosen->only : nullptr;
      if (only && only->type == NodeKind::GiveStatement) {
        // As run_only_give runs it, the one token it gives known.
        if (chosen->give && given_value) {
          check_depth();
          check_interrupt();
          if (give_token_in_place<true>(*chosen->give, vartable, *given_value))
            return Outcome::Give;
          DepthGuard give_depth;
          Interpreter in(log, vartable, given, given_value);
          return exec_give(*only, in);
        }
        Interpreter in(log, vartable, given, given_value);
        return in.run_only_give<true>(*only);
      }
      lead_left = true;
    }
  }
  Interpreter in(log, vartable, given, given_value);
  if (lead_left) {
    if (only && only->type == NodeKind::VarAssignment) {
      CHECK(in.run_assignment(*only));
    } else {
      Result<Outcome> r = exec_if(*node, in, known);
      if (!r.ok() || r.value() != Outcome::Done) return r;
    }
    ++node;
  }
  return in.run_nodes<false, true>(node, end);
}

template <bool kSetContext, bool kCallBody>
[[gnu::always_inline]] inline Result<Outcome> Interpreter::run_nodes(const AST* first,
                                                                     const AST* last) {
  for (; first != last; ++first) {
    const AST& node = *first;
    check_interrupt();
    if constexpr (kSetContext) setall_to_context(node, *context_);
    switch (node.type) {
      case NodeKind::VarAssignment:
        // Most assignments in a loop store a number their plan computes: no call around it.
        if (store(node)) break;
        // A call of a user function, found so at an earlier pass, goes straight to it.
        if (node.tokens.user_call && node.assign == '=') {
          CHECK(evaluator().assign_call(node.name(), node.tokens, vartable, log));
          break;
        }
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
      case NodeKind::GiveStatement: {
        // In a call's body, one run of several tokens for a caller that keeps the value alone
        // (a result made of calls): given here as exec_give gives it.
        if constexpr (kCallBody) {
          const std::vector<Run>& lists = node.lists();
          if (given_value && lists.size() == 1 && lists.front().size() > 1) {
            CHECK(evaluator().give_value(lists.front(), vartable, log, node.name().pos,
                                         *given_value, *given));
            return Outcome::Give;
          }
        }
        return exec_give(node, *this);
      }
      case NodeKind::SkipStatement:
        return exec_skip(node, *this);
      case NodeKind::StopStatement:
        return exec_stop(node, *this);
      case NodeKind::LoopStatement: {
        Result<Outcome> r = exec_loop(node, *this);
        if (!r.ok() || r.value() != Outcome::Done) return r;
        break;
      }
      case NodeKind::IfStatement: {
        // A condition its plan tells, both bodies parsed, the chosen one empty, one give (a
        // function's early return) or one assignment: run here as exec_if runs it.
        const int known = evaluator().truth(node.tokens, vartable);
        const std::vector<AST>* body = parsed_body(node.body());
        const std::vector<AST>* else_body = parsed_body(node.else_body());
        if (known >= 0 && body && else_body) [[likely]] {
          const std::vector<AST>& chosen = known ? *body : *else_body;
          if (chosen.empty()) break;
          if (chosen.size() == 1 && evaluator().plans) {
            const AST& only = chosen.front();
            if (only.type == NodeKind::GiveStatement) return run_only_give<kCallBody>(only);
            if (only.type == NodeKind::VarAssignment) {
              CHECK(run_assignment(only));
              break;
            }
            if (only.type == NodeKind::StopStatement || only.type == NodeKind::SkipStatement) {
              DepthGuard leave_depth;
              check_interrupt();
              return only.type == NodeKind::StopStatement ? exec_stop(only, *this)
                                                          : exec_skip(only, *this);
            }
          }
        }
        Result<Outcome> r = exec_if(node, *this, known);
        if (!r.ok() || r.value() != Outcome::Done) return r;
        break;
      }
      default:
        // Every node is of one of the kinds above: the switch needs no test of its range.
        __builtin_unreachable();
    }
  }
  return Outcome::Done;
}

}  // namespace tarnel
