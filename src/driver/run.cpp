// The run pipeline: lex, parse, then interpret against the global table.
#include "core/interpreter.h"
#include "core/runtime.h"
#include "driver/driver.h"
#include "front/lexer.h"
#include "front/parser.h"

namespace tarnel {

Status run(const Text& fn, std::string_view text) {
  static const Symbol* const main_name = intern("main");
  auto log = std::make_shared<Log>();
  TRY(TokenList tokens, Lexer(fn, text, log).make_tokens());
  // The statements' runs point into the source's tokens.
  const SourceRef source = make_source(std::move(tokens));
  TRY(std::vector<AST> statements, Parser(source, log).make_ast());
  auto context = make_ref<Context>(main_name);
  Interpreter interpreter(statements, log, context, global_vartable());
  CHECK(interpreter.execute());
  return ok_status();
}

}  // namespace tarnel
