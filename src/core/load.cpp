#include "core/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "builtins/builtin.h"
#include "core/depth.h"
#include "core/failures.h"
#include "core/objects.h"
#include "core/vartable.h"
#include "driver/globals.h"

namespace tarnel {

namespace {

[[noreturn]] void file_failure(const std::string& path, int err) {
  throw HostFailure("cannot read module file '" + path + "': " + std::strerror(err));
}

// The whole text of a module file; nullopt when no such file exists. Any other failure to
// open or read it is the host's.
std::optional<std::string> read_module_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    file_failure(path, errno);
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      file_failure(path, err);
    }
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// Module files are UTF-8 whatever the locale; anything else is the host's failure.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

Status load_script(const Token& name_token, Interpreter& interp) {
  const Text& name = name_token.value.as_text_ref();
  const std::string path = *name + ".trn";
  std::optional<std::string> text = read_module_file(path);
  if (!text) return fail(interp.log, "no module name '" + *name + "'", name_token.pos);
  if (!valid_utf8(*text)) throw HostFailure("module file '" + path + "' is not valid UTF-8 text");
  {
    // A module that loads itself, directly or through others, ends at the depth limit.
    DepthGuard nested;
    CHECK(run(make_text(path), *text));
  }
  const Value* bound = interp.vartable.get(*name);
  if (!bound)
    interp.vartable.set(name, Value(std::make_shared<Module>(name)));
  else if (bound->is_table())
    bound->as_table()->set_repr(Module(name).display());
  return ok_status();
}

}  // namespace

Status execute_load(const AST& node, Interpreter& interp) {
  for (const Token& name_token : node.names) {
    const Text& name = name_token.value.as_text_ref();
    if (const ModuleDef* def = find_module(*name)) {
      interp.vartable.set(name, Value(make_module_table(*def)));
    } else {
      CHECK(load_script(name_token, interp));
    }
    modules_added().push_back(name);
  }
  return ok_status();
}

}  // namespace tarnel
