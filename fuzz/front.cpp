// The front end on any bytes: lexing, parsing, and the parse of every body, which the
// interpreter only parses when the body runs. Each gives tokens and statements, or one error.
#include "statements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::for_each_statement(tarnel::fuzz::as_text(data, size),
                                   [](const tarnel::AST& node) { (void)tarnel::display(node); });
  return 0;
}
