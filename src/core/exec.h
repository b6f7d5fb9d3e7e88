// The statement families that Interpreter::execute dispatches to, one file each.
#pragma once

#include <memory>
#include <vector>

#include "core/evaluator.h"
#include "core/interpreter.h"
#include "core/vartable.h"

namespace tarnel {

Status exec_assignment(const AST& node, Interpreter& in);
Status exec_pack_assignment(const AST& node, Interpreter& in);
Status exec_new_func(const AST& node, Interpreter& in);
Status exec_call(const AST& node, Interpreter& in);
// known is the condition's truth where evaluator().truth told it, else -1.
Result<Outcome> exec_if(const AST& node, Interpreter& in, int known);
Result<Outcome> exec_loop(const AST& node, Interpreter& in);
// exec_give past its short way, out of line.
Result<Outcome> exec_give_any(const AST& node, Interpreter& in);
// The give of a number, or of a name of one, for a caller that keeps the value alone, which
// ends most calls: read where it is, as the evaluator reads it (an unbound name reads as 0),
// into the caller's slot; false, having done nothing, for any other give. kLookupInLine for the
// early return of a call's if body, whose lookup is worth its room there.
template <bool kLookupInLine = false>
[[gnu::always_inline]] inline bool give_token_in_place(const Token& t, const VarTable& vartable,
                                                       Value& slot);
template <bool kLookupInLine = false>
[[gnu::always_inline]] inline bool give_in_place(const AST& node, Interpreter& in) {
  if (!in.given_value || !evaluator().plans) return false;
  const std::vector<Run>& lists = node.lists();
  if (lists.size() != 1 || lists.front().size() != 1) return false;
  return give_token_in_place<kLookupInLine>(lists.front().front(), in.vartable, *in.given_value);
}
// The same for the one token of such a give, read in the call's table into the caller's slot,
// where the caller has made sure of the plans.
template <bool kLookupInLine>
[[gnu::always_inline]] inline bool give_token_in_place(const Token& t, const VarTable& vartable,
                                                       Value& slot) {
  if (t.type == TokType::Id) {
    const Value* v = kLookupInLine ? vartable.get_in_line(t.sym) : vartable.get(t.sym);
    if (!v) {
      slot = Value(int64_t(0));
      return true;
    }
    if (!v->is_number()) return false;
    slot = *v;
    return true;
  }
  if (t.type != TokType::Num || !t.value.is_number()) return false;
  slot = t.value;
  return true;
}
// In line where the statement loop meets a give.
inline Result<Outcome> exec_give(const AST& node, Interpreter& in) {
  if (give_in_place(node, in)) return Outcome::Give;
  return exec_give_any(node, in);
}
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
