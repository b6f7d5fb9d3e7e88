/*
 * Builds a bracket failure's text by copying the message and replacing "{o}" and "{c}" with the
 * tokens' text; a bracket the message names must not be null.
 */
#include "front/brackets.h"

namespace tarnel {

Failure bracket_failure(const LogRef& log, const char* message, const Token* open,
                        const Token* close, const PosRef& at) {
  std::string out;
  for (const char* m = message; *m; ++m) {
    if (m[0] == '{' && (m[1] == 'o' || m[1] == 'c') && m[2] == '}') {
      out += (m[1] == 'o' ? open : close)->text();
      m += 2;
    } else {
      out += *m;
    }
  }
  return fail(log, std::move(out), at);
}

}  // namespace tarnel
