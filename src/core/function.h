// User functions.
#pragma once

#include <memory>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "front/ast.h"
#include "front/token.h"

namespace tarnel {

class VarTable;

// What a call of a user function gives: the list of its give (empty, one value token, or one
// "table" token packing several values), or, when no give was reached, the number 0 at the call.
struct CallResult {
  bool gave = false;
  std::vector<Token> given;  // when gave
  Token value;               // when !gave
};

// Given lists are reused: every give of every call fills one, and the caller that takes the
// values out hands the emptied list back.
std::vector<Token> take_given_list();
void recycle_given_list(std::vector<Token>& list);

struct Function {
  Function(Text name, TokenList arg_names, BodyRef codes)
      : name(std::move(name)), arg_names(std::move(arg_names)), codes(std::move(codes)) {}

  Result<CallResult> execute(std::vector<Token>& args, const LogRef& log, VarTable& vartable,
                             const PosRef& pos);

  Text name;
  TokenList arg_names;  // parameter name tokens
  BodyRef codes;        // body tokens, parsed when the call runs
};

}  // namespace tarnel
