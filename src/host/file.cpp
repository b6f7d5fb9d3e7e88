// The file module: each member opens and closes its own file within the call.
#include "builtins/modules.h"
#include "core/table.h"
#include "host/textfile.h"

namespace tarnel {

namespace {

#define FILE_OP(name)                                                        \
  Result<Token> name(std::vector<Token>& args, const LogRef& log, VarTable*, \
                     [[maybe_unused]] const PosRef& pos)

Token number_token(int n, const PosRef& pos) { return Token(TokType::Num, Value(n), pos); }

// Every check is reported at the first argument's position, also the check of the second.
bool is_text(const Token& t) { return t.is(TokType::Str); }

FILE_OP(execute__file__isexist) {
  if (!is_text(args[0]))
    return fail(log, "operand type for isexist argument must be a string", args[0].pos);
  return number_token(is_regular_file(args[0].text()) ? 1 : 0, pos);
}

FILE_OP(execute__file__read) {
  const Token& path = args[0];
  if (!is_text(path)) return fail(log, "operand type for read argument must be a string", path.pos);
  std::optional<std::string> text = read_text_file(path.text());
  if (!text) return number_token(0, path.pos);
  return Token(TokType::Str, Value::text(std::move(*text)), path.pos);
}

FILE_OP(execute__file__readlines) {
  const Token& path = args[0];
  if (!is_text(path)) return fail(log, "operand type for read argument must be a string", path.pos);
  std::optional<std::string> text = read_text_file(path.text());
  if (!text) return number_token(0, path.pos);
  auto lines = make_table();
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    end = end == std::string::npos ? text->size() : end + 1;
    lines->add(Value::text(text->substr(start, end - start)));
    start = end;
  }
  return Token(TokType::Table, Value(lines), path.pos);
}

FILE_OP(execute__file__new) {
  const Token& path = args[0];
  if (!is_text(path)) return fail(log, "operand type for read argument must be a string", path.pos);
  create_text_file(path.text());
  return number_token(0, path.pos);
}

Result<Token> write_op(std::vector<Token>& args, const LogRef& log, WriteMode mode) {
  const Token& path = args[0];
  if (!is_text(path))
    return fail(log, "operand type for read argument #1 must be a string", path.pos);
  if (!is_text(args[1]))
    return fail(log, "operand type for read argument #2 must be a string", path.pos);
  bool written = write_text_file(path.text(), args[1].text(), mode);
  return number_token(written ? 1 : 0, path.pos);
}

FILE_OP(execute__file__write) { return write_op(args, log, WriteMode::Replace); }

FILE_OP(execute__file__append) { return write_op(args, log, WriteMode::Append); }

#undef FILE_OP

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
