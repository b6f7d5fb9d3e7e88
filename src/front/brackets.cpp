#include "front/brackets.h"

namespace tarnel {

char bracket_of(const Token& t) {
  if (t.type != TokType::Op || !t.value.is_str()) return 0;
  const std::string& s = t.text();
  if (s.size() == 2) return s[0] == '$' && s[1] == '(' ? '$' : 0;
  if (s.size() != 1) return 0;
  switch (s[0]) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '|':
    case ',':
      return s[0];
    default:
      return 0;
  }
}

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
