// Runs statement lists.
#pragma once

#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "core/function.h"
#include "front/ast.h"

namespace tarnel {

class VarTable;

// How a statement list ended: at its end, by skip or stop (loop bodies), or by give (function
// bodies; what it gave is in the call's slot by then).
enum class Outcome : uint8_t { Done, Skip, Stop, Give };

// One run of a source or of a function body. The bodies of its if and loop statements run as
// nested runs of the same interpreter, on the same table.
class Interpreter {
 public:
  // The run of a source: each statement's tokens get context before it runs. log and context
  // are held by reference: every run outlives none of its callers'.
  Interpreter(const std::vector<AST>& ast, const LogRef& log, const ContextRef& context,
              VarTable& vartable)
      : log(log), vartable(vartable), ast_(&ast), context_(&context) {}
  // The run of a function body, whose definition set context on all its tokens; give is
  // allowed and fills given, or given_value with a number or a text where that is set.
  Interpreter(const LogRef& log, VarTable& vartable, Given& given, Value* given_value = nullptr)
      : log(log), vartable(vartable), given(&given), given_value(given_value) {}

  // The source's statements, as one nested run.
  Result<Outcome> execute();
  // A parsed body whose tokens hold their context, as one nested run.
  Result<Outcome> run(const std::vector<AST>& body);
  // The same for a body of one assignment.
  Status run_assignment(const AST& node);

  const LogRef& log;
  VarTable& vartable;
  bool loop = false;             // skip and stop allowed: inside a loop body
  Given* given = nullptr;        // give allowed: a function body, and its call's slot
  Value* given_value = nullptr;  // the slot of a caller that keeps only a number or a text

 private:
  friend struct Function;  // a call runs the loop in line
  // A loop runs its body's list in line on every pass, an if statement the chosen body's.
  friend Result<Outcome> exec_loop(const AST& node, Interpreter& in);
  friend Result<Outcome> exec_if(const AST& node, Interpreter& in, int known);
  // The statement loop (core/statement_loop.h), in a guard of its own.
  template <bool kSetContext>
  [[gnu::always_inline]] inline Result<Outcome> run_list(const std::vector<AST>& list);
  // The same from first to last, in the guard the caller made; kCallBody for a function's
  // body, whose give ends most calls.
  template <bool kSetContext, bool kCallBody>
  [[gnu::always_inline]] inline Result<Outcome> run_nodes(const AST* first, const AST* last);
  // A function's body, with what the function knows of it, run as by an interpreter made as
  // a call makes it.
  [[gnu::always_inline]] static inline Result<Outcome> run_call(const std::vector<AST>& list,
                                                                const Function::Shape& shape,
                                                                const LogRef& log,
                                                                VarTable& vartable, Given& given,
                                                                Value* given_value);
  // An assignment's store by its plan's way, known after its first store, or by the
  // evaluator's: false when neither stored it.
  [[gnu::always_inline]] inline bool store(const AST& node);
  // An if statement's chosen body of one give.
  template <bool kCallBody>
  [[gnu::always_inline]] inline Result<Outcome> run_only_give(const AST& only);

  const std::vector<AST>* ast_ = nullptr;
  const ContextRef* context_ = nullptr;
};

}  // namespace tarnel
