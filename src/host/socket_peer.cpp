// socket.connect, socket.connect_ex and socket.sendto: the members that name a peer.
#include <poll.h>
#include <sys/socket.h>

#include "base/integer.h"
#include "host/socket.h"

namespace tarnel {

namespace {

// 0 once connected, else the host's error number.
int connect_to(int fd, const SocketAddress& a) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len) == 0) return 0;
  if (errno != EINTR) return errno;
  // A signal does not stop the attempt; wait for its outcome instead of starting another.
  for (;;) {
    check_interrupt();
    pollfd p{fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return errno;
    return err;
  }
}

struct Target {
  std::shared_ptr<HostSocket> socket;
  SocketAddress address;
};

// The checks and the resolution that connect and connect_ex share.
Result<Target> connect_target(std::vector<Token>& args, std::string_view name, const LogRef& log,
                              const PosRef& pos) {
  TRY(auto s, socket_arg(args, name, SocketArgForm::Numbered, log));
  CHECK(string_arg(args, 1, name, log));
  CHECK(integer_arg(args, 2, name, log));
  const uint16_t port = checked_port(args[2].value, name);
  SocketAddress a = resolve_address(*s, args[1].text(), port, false, name);
  if (!a.failure.empty()) return host_error(log, a.failure, pos);
  return Target{std::move(s), std::move(a)};
}

// "host:port", or "[address]:port" for an IPv6 address. Anything else is an address of the
// wrong shape, which no member catches.
std::pair<std::string, uint16_t> split_address(const std::string& text) {
  std::string host, digits;
  bool shaped = false;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close != std::string::npos && close + 1 < text.size() && text[close + 1] == ':') {
      host = text.substr(1, close - 1);
      digits = text.substr(close + 2);
      shaped = true;
    }
  } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    digits = text.substr(colon + 1);
    shaped = true;
  }
  const auto port = shaped ? Integer::parse(digits) : std::nullopt;
  if (!port || digits.empty() || digits[0] == '-')
    throw HostFailure("sendto(): address must be a text of the form host:port");
  return {host, checked_port(Value(*port), "sendto")};
}

}  // namespace

TARNEL_BUILTIN(execute__socket__connect) {
  TRY(auto t, connect_target(args, "connect", log, pos));
  if (const int err = connect_to(t.socket->fd(), t.address)) return host_error(log, err, pos);
  return Token::number(0, args[0].pos);
}

TARNEL_BUILTIN(execute__socket__connect_ex) {
  TRY(auto t, connect_target(args, "connect_ex", log, pos));
  // A failed attempt is the host's error number, not a script error.
  const int err = connect_to(t.socket->fd(), t.address);
  return Token::number(int64_t(err), args[0].pos);
}

TARNEL_BUILTIN(execute__socket__sendto) {
  TRY(auto s, socket_arg(args, "sendto", SocketArgForm::Numbered, log));
  TRY(auto data, bytes_arg(args, 1, "sendto", log));
  CHECK(string_arg(args, 2, "sendto", log));
  auto [host, port] = split_address(args[2].text());
  SocketAddress a = resolve_address(*s, host, port, false, "sendto");
  if (!a.failure.empty()) return host_error(log, a.failure, pos);
  const ssize_t sent = retry_interrupted([&] {
    return ::sendto(s->fd(), data.data(), data.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&a.addr), a.len);
  });
  if (sent < 0) return host_error(log, errno, pos);
  return Token::number(0, args[0].pos);
}

}  // namespace tarnel
