// The socket module's shared parts: the host socket owned by its Object, the constants of
// addressFamily and socketKind, the argument checks and the recording of host failures.
#pragma once

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/failures.h"
#include "base/result.h"
#include "base/value.h"
#include "core/builtin.h"
#include "front/token.h"

namespace tarnel {

class VarTable;

// Owns its descriptor: close() and the destructor release it once. After close() the
// descriptor reads as -1, so a later call fails with the host's EBADF and never reaches a
// number the process has handed out again.
class HostSocket : public HostValue {
 public:
  HostSocket(int fd, int family, int type) : family(family), type(type), fd_(fd) {}
  ~HostSocket() override { close(); }
  HostSocket(const HostSocket&) = delete;
  HostSocket& operator=(const HostSocket&) = delete;

  int fd() const { return fd_; }
  void close();

  const int family;
  const int type;

 private:
  int fd_;
};

// The value of an addressFamily or socketKind constant: the host's number.
struct SocketConstant : HostValue {
  explicit SocketConstant(int number) : number(number) {}
  int number;
};

// A value token holding a new socket Object.
Token socket_token(std::shared_ptr<HostSocket> s, PosRef pos);

// The two texts of the socket-argument check: with "#1" or without a number.
enum class SocketArgForm { Numbered, Plain };

// "operand type for NAME" + tail, at the first argument's position.
Failure arg_error(const LogRef& log, std::string_view name, std::string_view tail,
                  const std::vector<Token>& args);

// The socket-argument check on args[0]; the host socket it holds.
Result<std::shared_ptr<HostSocket>> socket_arg(const std::vector<Token>& args,
                                               std::string_view name, SocketArgForm form,
                                               const LogRef& log);

// args[i] holds a bytes Object: " argument #N must be a <object bytes>" and its "(got" form.
Result<std::string_view> bytes_arg(const std::vector<Token>& args, size_t i, std::string_view name,
                                   const LogRef& log);

// The host: args[i] is a text, else " argument #N must be a string".
Status string_arg(const std::vector<Token>& args, size_t i, std::string_view name,
                  const LogRef& log);

// The port: args[i] an integer number (" argument #N must be a number" / "... a integer").
Status integer_arg(const std::vector<Token>& args, size_t i, std::string_view name,
                   const LogRef& log);

// A port the host would refuse before any call: a HostFailure, never a wrapped number.
uint16_t checked_port(const Value& port, std::string_view member);

// An operating-system failure of a member's host call, recorded at the call position.
Failure host_error(const LogRef& log, int err, const PosRef& pos);
Failure host_error(const LogRef& log, std::string message, const PosRef& pos);

// A resolved socket address, or the host's message when the host text cannot be resolved.
struct SocketAddress {
  sockaddr_storage addr{};
  socklen_t len = 0;
  std::string failure;  // empty when resolved
};

// Resolves (host, port) for the socket's family. With passive, the empty host is every local
// address. A family that takes no host and port is a HostFailure (an address of the wrong
// shape); a host holding NUL resolves to nothing.
SocketAddress resolve_address(const HostSocket& s, const std::string& host, uint16_t port,
                              bool passive, std::string_view member);

// The parts of a peer address as texts, in the host's order: IPv4 (address, port), IPv6
// (address, port, flow information, scope identifier).
std::vector<std::string> address_parts(const sockaddr_storage& addr);

// Runs a blocking host call again after EINTR unless the console asked to interrupt.
template <class Call>
auto retry_interrupted(Call call) {
  for (;;) {
    auto r = call();
    if (r >= 0 || errno != EINTR) return r;
    check_interrupt();
  }
}

TARNEL_BUILTIN(execute__socket__new);
TARNEL_BUILTIN(execute__socket__close);
TARNEL_BUILTIN(execute__socket__bind);
TARNEL_BUILTIN(execute__socket__listen);
TARNEL_BUILTIN(execute__socket__accept);
TARNEL_BUILTIN(execute__socket__connect);
TARNEL_BUILTIN(execute__socket__connect_ex);
TARNEL_BUILTIN(execute__socket__sendto);
TARNEL_BUILTIN(execute__socket__send);
TARNEL_BUILTIN(execute__socket__sendall);
TARNEL_BUILTIN(execute__socket__recv);

}  // namespace tarnel
