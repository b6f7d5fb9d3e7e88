// The socket module: its registration, the conventions every member shares, and the members
// that make and end a socket.
#include "host/socket.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <span>

#include "builtins/args.h"
#include "core/bytes.h"
#include "core/objects.h"
#include "core/table.h"
#include "host/modules.h"

// A constant this host does not define: AF_LINK is the link-level family, which Linux calls
// AF_PACKET; any other gets -1, which every socket call refuses.
#ifndef AF_LINK
#define AF_LINK AF_PACKET
#endif
#ifndef AF_APPLETALK
#define AF_APPLETALK -1
#endif
#ifndef AF_BLUETOOTH
#define AF_BLUETOOTH -1
#endif
#ifndef AF_IPX
#define AF_IPX -1
#endif
#ifndef AF_IRDA
#define AF_IRDA -1
#endif
#ifndef AF_SNA
#define AF_SNA -1
#endif
#ifndef SOCK_RDM
#define SOCK_RDM -1
#endif

namespace tarnel {

// A script holds a socket as an Object named "socket" whose value is a HostSocket: new makes it,
// socket_token wraps it, and members such as send and close get it back through socket_arg. A
// wrong script argument gives a recorded failure, while an object whose name and contents
// disagree, or a socket the host will not make, throws HostFailure. The addressFamily and
// socketKind constants are wrapped in Objects too, and new unwraps them into host numbers. Closing
// stores -1, so a second close and the destructor find nothing left to release.
void HostSocket::close() {
  if (fd_ < 0) return;
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  ::close(fd_);
  fd_ = -1;
}

// The name given here is the one socket_arg compares, so the two texts must stay the same.
Token socket_token(std::shared_ptr<HostSocket> s, PosRef pos) {
  return Token(TokType::Object, Value(make_shared_ref<Object>("socket", std::move(s))),
               std::move(pos));
}

Failure arg_error(const LogRef& log, std::string_view name, std::string_view tail,
                  const std::vector<Token>& args) {
  return operand_error(log, name, tail, args[0].pos);
}

namespace {

// Added when the argument is an object of the wrong kind: bytes in place of a socket gives " (got
// <object bytes>)".
std::string got(const Object& o) { return " (got <object " + o.name + ">)"; }

// i counts from 0 but the message counts from 1, so args[1] is reported as argument #2.
std::string argument(size_t i, std::string_view tail) { return nth_argument(int(i) + 1, tail); }

}  // namespace

Result<std::shared_ptr<HostSocket>> socket_arg(const std::vector<Token>& args,
                                               std::string_view name, SocketArgForm form,
                                               const LogRef& log) {
  constexpr std::string_view kMustBeSocket = " must be a <object socket>";
  const std::string tail = form == SocketArgForm::Numbered ? nth_argument(1, kMustBeSocket)
                                                           : lone_argument(kMustBeSocket);
  const Token& t = args[0];
  if (!t.is(TokType::Object)) return arg_error(log, name, tail, args);
  const Object& o = *t.value.as_object();
  if (o.name != "socket") return arg_error(log, name, tail + got(o), args);
  // The name was checked first, so a failed cast is no ordinary argument mistake and is thrown,
  // not recorded. The returned pointer shares ownership: the HostSocket cannot be destroyed while
  // a member is still using it.
  auto s = std::dynamic_pointer_cast<HostSocket>(o.value);
  if (!s) throw HostFailure("socket object holds no host socket");
  return s;
}

Result<std::string_view> bytes_arg(const std::vector<Token>& args, size_t i, std::string_view name,
                                   const LogRef& log) {
  const std::string tail = argument(i, " must be a <object bytes>");
  const Token& t = args[i];
  if (!t.is(TokType::Object)) return arg_error(log, name, tail, args);
  const Object& o = *t.value.as_object();
  if (o.name != "bytes") return arg_error(log, name, tail + got(o), args);
  auto b = std::dynamic_pointer_cast<Bytes>(o.value);
  if (!b) throw HostFailure("bytes object holds no byte string");
  // A view into the Bytes held by args[i], not a copy. It is valid only while that object lives
  // and its data is not resized.
  return std::string_view(b->data);
}

Status string_arg(const std::vector<Token>& args, size_t i, std::string_view name,
                  const LogRef& log) {
  if (!args[i].is(TokType::Str)) return arg_error(log, name, argument(i, kMustBeString), args);
  return ok_status();
}

Status integer_arg(const std::vector<Token>& args, size_t i, std::string_view name,
                   const LogRef& log) {
  // The type is tested before is_dec, so a text is told "number" and a decimal number "integer".
  // The range is not looked at here; for ports that is checked_port's work.
  if (!args[i].is(TokType::Num)) return arg_error(log, name, argument(i, kMustBeNumber), args);
  if (args[i].value.is_dec()) return arg_error(log, name, argument(i, kMustBeInteger), args);
  return ok_status();
}

Failure host_error(const LogRef& log, int err, const PosRef& pos) {
  return fail(log, std::strerror(err), pos);
}

Failure host_error(const LogRef& log, std::string message, const PosRef& pos) {
  return fail(log, std::move(message), pos);
}

TARNEL_BUILTIN(execute__socket__new) {
  const Value zero(int64_t(0));
  int family = AF_INET, type = SOCK_STREAM;
  PosRef at = pos;
  // Two values equal to 0 ask for the defaults, an IPv4 stream socket at the call's position. A
  // single 0 is not enough: with 0 and a socketKind the branch is entered, and the first check
  // fails because 0 is no Object.
  if (!(values_equal(args[0].value, zero) && values_equal(args[1].value, zero))) {
    const std::string first = nth_argument(1, " must be a <object addressFamily>");
    const std::string second = nth_argument(2, " must be a <object socketKind>");
    if (!args[0].is(TokType::Object)) return arg_error(log, "new", first, args);
    const Object& f = *args[0].value.as_object();
    if (f.name != "addressFamily") return arg_error(log, "new", first + got(f), args);
    // as_object is reached only once the token is known to be an Object. Unlike the first
    // argument, a wrong object here gets the plain text without a "(got" part.
    if (!args[1].is(TokType::Object) || args[1].value.as_object()->name != "socketKind")
      return arg_error(log, "new", second, args);
    auto fc = std::dynamic_pointer_cast<SocketConstant>(f.value);
    auto kc = std::dynamic_pointer_cast<SocketConstant>(args[1].value.as_object()->value);
    if (!fc || !kc) throw HostFailure("socket constant holds no number");
    family = fc->number;
    type = kc->number;
    at = args[0].pos;
  }
  // Close-on-exec: commands run by os.system must not hold the script's connections open.
  const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
  // A constant defined as -1 ends here: all its bits are set, so adding SOCK_CLOEXEC to such a
  // kind leaves it at -1 and the host still refuses it.
  if (fd < 0) throw HostFailure(std::strerror(errno));
  // The type is stored without SOCK_CLOEXEC, so it can be compared with plain constants such as
  // SOCK_STREAM. From here on the HostSocket owns the descriptor.
  return socket_token(std::make_shared<HostSocket>(fd, family, type), at);
}

TARNEL_BUILTIN(execute__socket__close) {
  TRY(auto s, socket_arg(args, "close", SocketArgForm::Plain, log));
  // Closing twice is the host's close of a stale descriptor, whose answer is ignored.
  s->close();
  return Token::number(0, args[0].pos);
}

namespace {

struct NamedNumber {
  std::string_view name;
  int number;
};

// Wraps each number in an Object named after kind, so that new can tell a family from a socket
// kind by name even where their numbers are equal.
TableRef constant_table(std::span<const NamedNumber> entries, const char* kind) {
  auto t = make_table();
  for (const NamedNumber& e : entries)
    t->setMethod(e.name,
                 Value(make_shared_ref<Object>(kind, std::make_shared<SocketConstant>(e.number))));
  return t;
}

void add_constants(Table& module) {
  const NamedNumber families[] = {
      {"APPLETALK", AF_APPLETALK},
      {"BLUETOOTH", AF_BLUETOOTH},
      {"INET", AF_INET},
      {"INET6", AF_INET6},
      {"IPX", AF_IPX},
      {"IRDA", AF_IRDA},
      {"LINK", AF_LINK},
      {"SNA", AF_SNA},
      {"UNSPEC", AF_UNSPEC},
  };
  const NamedNumber kinds[] = {
      {"DGRAM", SOCK_DGRAM},         {"RAW", SOCK_RAW},       {"RDM", SOCK_RDM},
      {"SEQPACKET", SOCK_SEQPACKET}, {"STREAM", SOCK_STREAM},
  };
  // The text passed to constant_table must match the Object name that new compares; if only one of
  // them changed, new would refuse every constant of that table.
  module.setMethod("addressFamily", Value(constant_table(families, "addressFamily")));
  module.setMethod("socketKind", Value(constant_table(kinds, "socketKind")));
}

}  // namespace

const ModuleDef* socket_module() {
  // The entries are static, as def is, so they outlive this call. The array's size must follow the
  // list: one entry too many does not compile, and one too few leaves an empty entry at the end.
  static const std::array<BuiltinDef, 11> members = {{
      {"connect_ex", {"socket", "host", "port"}, execute__socket__connect_ex},
      {"connect", {"socket", "host", "port"}, execute__socket__connect},
      {"sendto", {"socket", "value", "address"}, execute__socket__sendto},
      {"sendall", {"socket", "value"}, execute__socket__sendall},
      {"send", {"socket", "value"}, execute__socket__send},
      {"recv", {"socket", "bufsize"}, execute__socket__recv},
      {"listen", {"socket"}, execute__socket__listen},
      {"close", {"socket"}, execute__socket__close},
      {"bind", {"socket", "host", "port"}, execute__socket__bind},
      {"accept", {"socket"}, execute__socket__accept},
      {"new", {"addressFamily", "socketKind"}, execute__socket__new},
  }};
  static const ModuleDef def{"socket", members, add_constants, "<built-in module socket"};
  return &def;
}

}  // namespace tarnel
