// The file module: each member opens and closes its own file within the call.
#include "base/textfile.h"
#include "builtins/args.h"
#include "core/runtime.h"
#include "core/table.h"
#include "host/modules.h"

namespace tarnel {

namespace {

// Every check is reported at the first argument's position, also the check of the second.
// read, readlines and new report under the name "read", as write and append do.
Status expect_text(const std::vector<Token>& args, size_t i, std::string_view name,
                   std::string_view which, const LogRef& log) {
  return expect_type(args[i], TokType::Str, log, name, which, args[0].pos);
}

// expect_text takes views of these texts, so they are constants that outlive every call.
const std::string kLone = lone_argument(kMustBeString);
const std::string kFirst = nth_argument(1, kMustBeString);
const std::string kSecond = nth_argument(2, kMustBeString);

TARNEL_BUILTIN(execute__file__isexist) {
  CHECK(expect_text(args, 0, "isexist", kLone, log));
  // The answer stands at the call's position, while the other members here place theirs at the
  // path argument.
  return Token::number(is_regular_file(args[0].text()) ? 1 : 0, pos);
}

TARNEL_BUILTIN(execute__file__read) {
  const Token& path = args[0];
  CHECK(expect_text(args, 0, "read", kLone, log));
  std::optional<std::string> text = read_text_file(path.text());
  // No text gives the number 0, while a file read as empty text still gives a string, so a script
  // can tell the two apart by type.
  if (!text) return Token::number(0, path.pos);
  return Token::str(std::move(*text), path.pos);
}

TARNEL_BUILTIN(execute__file__readlines) {
  const Token& path = args[0];
  CHECK(expect_text(args, 0, "read", kLone, log));
  std::optional<std::string> text = read_text_file(path.text());
  if (!text) return Token::number(0, path.pos);
  auto lines = make_table();
  size_t start = 0;
  // Cuts after each newline and keeps it with its line: "a\nb" is cut at 2 and 3 and gives "a\n"
  // and "b". "a\n" gives one line with no empty one after it, and an empty text gives an empty
  // table. Each pass moves start forward by at least one character, so the loop ends.
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    end = end == std::string::npos ? text->size() : end + 1;
    lines->add(Value::text(text->substr(start, end - start)));
    start = end;
  }
  return Token::table(lines, path.pos);
}

TARNEL_BUILTIN(execute__file__new) {
  const Token& path = args[0];
  CHECK(expect_text(args, 0, "read", kLone, log));
  create_text_file(path.text());
  return Token::number(0, path.pos);
}

// The shared body of write and append, which differ only in mode. Both arguments are checked
// before the file is touched, so a wrong type leaves it as it was. The result is 1 when
// write_text_file reports success and 0 otherwise.
Result<Token> write_op(std::vector<Token>& args, const LogRef& log, WriteMode mode) {
  const Token& path = args[0];
  CHECK(expect_text(args, 0, "read", kFirst, log));
  CHECK(expect_text(args, 1, "read", kSecond, log));
  bool written = write_text_file(path.text(), args[1].text(), mode, runtime().flush_out);
  return Token::number(written ? 1 : 0, path.pos);
}

TARNEL_BUILTIN(execute__file__write) { return write_op(args, log, WriteMode::Replace); }

TARNEL_BUILTIN(execute__file__append) { return write_op(args, log, WriteMode::Append); }

const BuiltinDef kMembers[] = {
    {"isexist", {"file_name"}, execute__file__isexist},
    {"read", {"file_name"}, execute__file__read},
    {"readlines", {"file_name"}, execute__file__readlines},
    {"new", {"file_name"}, execute__file__new},
    {"write", {"file_name", "text"}, execute__file__write},
    {"append", {"file_name", "text"}, execute__file__append},
};

}  // namespace

const ModuleDef* file_module() {
  static const ModuleDef def{"file", kMembers};
  return &def;
}

}  // namespace tarnel
