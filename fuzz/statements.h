// What the front-end and evaluator targets share: a script's statements with every body
// parsed too, as the interpreter parses them when they run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "base/value.h"
#include "front/ast.h"
#include "front/lexer.h"
#include "front/parser.h"

namespace tarnel::fuzz {

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Calls visit for every statement of the text and of the bodies in it, outermost first; a
// body that does not parse is passed over, as it would fail when it runs. From a work list:
// bodies nest as deeply as the input, the stack does not.
inline void for_each_statement(std::string_view text,
                               const std::function<void(const AST&)>& visit) {
  static const Text fn = make_text("fuzz.trn");
  auto log = make_log();
  Result<TokenList> tokens = Lexer(fn, text, log).make_tokens();
  if (!tokens.ok()) return;
  std::vector<BodyRef> bodies;
  auto walk = [&](const std::vector<AST>& statements) {
    for (const AST& node : statements) {
      visit(node);
      if (node.body()) bodies.push_back(node.body());
      if (node.else_body()) bodies.push_back(node.else_body());
    }
  };
  {
    const SourceRef source = make_source(tokens.take());
    Result<std::vector<AST>> statements = Parser(source, log).make_ast();
    if (!statements.ok()) return;
    walk(statements.value());
  }
  while (!bodies.empty()) {
    BodyRef body = std::move(bodies.back());
    bodies.pop_back();
    Result<std::vector<AST>> statements = Parser(*body, log).make_ast();
    if (statements.ok()) walk(statements.value());
  }
}

}  // namespace tarnel::fuzz
