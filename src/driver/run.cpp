// The run pipeline: lex, parse, then interpret against the global table.
#include "core/interpreter.h"
#include "core/runtime.h"
#include "driver/driver.h"
#include "front/lexer.h"
#include "front/parser.h"

namespace tarnel {

namespace {

Status run_tokens(TokenList tokens, const LogRef& log) {
  static const Symbol* const main_name = intern("main");
  // The statements' runs point into the source's tokens.
  const SourceRef source = make_source(std::move(tokens));
  TRY(std::vector<AST> statements, Parser(source, log).make_ast());
  auto context = make_ref<Context>(main_name);
  Interpreter interpreter(statements, log, context, global_vartable());
  CHECK(interpreter.execute());
  return ok_status();
}

}  // namespace

Status run(const Text& fn, std::string_view text) {
  auto log = make_log();
  TRY(TokenList tokens, Lexer(fn, text, log).make_tokens());
  return run_tokens(std::move(tokens), log);
}

Status run(const Text& fn, std::string&& text) {
  auto log = make_log();
  TRY(TokenList tokens, Lexer(fn, text, log).make_tokens());
  std::string().swap(text);
  return run_tokens(std::move(tokens), log);
}

}  // namespace tarnel
