// The run pipeline: lex, parse, then interpret against the global table.
#include "core/interpreter.h"
#include "core/runtime.h"
#include "driver/driver.h"
#include "front/lexer.h"
#include "front/parser.h"

namespace tarnel {

Status run(const Text& fn, std::string_view text) {
  static const Symbol* const main_name = intern("main");
  auto log = make_log();
  TRY(TokenList tokens, Lexer(fn, text, log).make_tokens());
  TRY(std::vector<AST> statements, Parser(make_source(std::move(tokens)), log).make_ast());
  auto context = make_ref<Context>(main_name);
  Interpreter interpreter(statements, log, context, global_vartable());
  CHECK(interpreter.execute());
  return ok_status();
}

}  // namespace tarnel
