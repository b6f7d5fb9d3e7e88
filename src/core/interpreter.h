// Runs one statement list.
#pragma once

#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "front/ast.h"

namespace tarnel {

class VarTable;

// How a statement list ended: at its end, by skip or stop (loop bodies), or by give (function
// bodies, with the given list: empty, one value token, or one table token of several values).
struct StatementOutcome {
  enum class Kind : uint8_t { Done, Skip, Stop, Give };
  Kind kind = Kind::Done;
  bool has_value = false;  // Give: one value, or several packed into one table
  Token value;
};

class Interpreter {
 public:
  // log and context are held by reference: every nested run outlives none of its callers'.
  Interpreter(const std::vector<AST>& ast, const LogRef& log, const ContextRef& context,
              VarTable& vartable, bool loop = false, bool func = false)
      : ast(ast), log(log), context(context), vartable(vartable), loop(loop), func(func) {}

  Result<StatementOutcome> execute();

  const std::vector<AST>& ast;
  const LogRef& log;
  const ContextRef& context;
  VarTable& vartable;
  bool loop;  // skip and stop allowed
  bool func;  // give allowed
  // Every token of ast already holds context (bodies whose statement or definition set
  // it): the walk need not set it again.
  bool contexted = false;
};

}  // namespace tarnel
