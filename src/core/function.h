// User functions.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "base/symbol.h"
#include "base/value.h"
#include "core/vartable.h"
#include "front/ast.h"
#include "front/token.h"

namespace tarnel {

// What a call of a user function gives: the value of its give (one value token, or one "table"
// token packing several values), nothing for a give without values, or, when no give was
// reached, the number 0 at the call.
using Given = std::optional<Token>;

// The same for callers that hold it apart from the call.
struct CallResult {
  bool has_value = false;  // value holds what was given, or the 0 of a call that gave nothing
  Token value;
};

struct Function : Shared {
  Function(const Symbol* name, TokenList arg_names, BodyRef codes);
  Function(const Text& name, TokenList arg_names, BodyRef codes)
      : Function(intern(*name), std::move(arg_names), std::move(codes)) {}

  // Runs a call at pos with the argument values, each moved into its parameter; what it gives
  // goes to out, which is empty until then.
  Status call(std::span<Value> args, const LogRef& log, VarTable& vartable, const PosRef& pos,
              Given& out);
  // The same for a caller that keeps only a number or a text: such a value goes to value, and
  // only anything else given to out; both stay empty for a give of nothing.
  Status call(std::span<Value> args, const LogRef& log, VarTable& vartable, const PosRef& pos,
              Value& value, Given& out);
  // The same with the values of argument tokens.
  Status call(const std::vector<Token>& args, const LogRef& log, VarTable& vartable,
              const PosRef& pos, Given& out);
  Result<CallResult> execute(const std::vector<Token>& args, const LogRef& log, VarTable& vartable,
                             const PosRef& pos);

  const Text& name() const { return display_name->text; }

  const Symbol* display_name;  // the name, as the contexts of its body show it
  TokenList arg_names;         // parameter name tokens
  BodyRef codes;               // body tokens, parsed when the call runs

  // What calls learned of the body that nothing changes after, so that a call need not look
  // it up again: the context every token holds and the statements, once parsed and once the
  // bodies of an if statement that leads them are parsed too, and those bodies.
  struct Shape {
    Context* context = nullptr;
    const std::vector<AST>* statements = nullptr;  // not empty; null while not known
    // A body of that if: its statement where it holds one, and the one token of its give
    // where that statement is a give of one token.
    struct Branch {
      const std::vector<AST>* statements = nullptr;
      bool empty = false;
      const AST* only = nullptr;
      const Token* give = nullptr;
    };
    Branch then_branch;  // no statements where no such if leads
    Branch else_branch;
    // The give that follows such an if and ends the body, where it gives one run of several
    // tokens (a result made of calls), and the position of its keyword.
    const Run* tail_give = nullptr;
    const PosRef* tail_pos = nullptr;
  };

 private:
  // Sets the display name on the contexts of the body's tokens one by one; false for a body
  // without tokens.
  [[gnu::noinline]] bool show_name_on_tokens();
  // A call's table where a parameter name repeats: a copy, then each parameter set in turn.
  [[gnu::noinline]] VarTable scope_by_sets(const VarTable& vartable, std::span<Value> args) const;
  // Both calls: value is null where the whole token is wanted.
  Status run_body(std::span<Value> args, const LogRef& log, VarTable& vartable, const PosRef& pos,
                  Value* value, Given& out);

  // The way of a call whose shape is not known yet, which learns it.
  [[gnu::noinline]] Result<const std::vector<AST>*> statements_to_run(const LogRef& log);
  // Learns what leads the statements: false while the leading if statement's bodies are not
  // both parsed.
  bool learn_lead(const std::vector<AST>& statements);

  Shape shape_;
  VarTable::Params params_;       // the names of arg_names
  bool distinct_params_ = false;  // no name twice: VarTable::call_copy binds them
};

}  // namespace tarnel
