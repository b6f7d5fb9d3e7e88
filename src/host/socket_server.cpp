// socket.bind, socket.listen and socket.accept: the server side.
#include <sys/socket.h>

#include "core/objects.h"
#include "core/table.h"
#include "host/socket.h"

namespace tarnel {

TARNEL_BUILTIN(execute__socket__bind) {
  TRY(auto s, socket_arg(args, "bind", SocketArgForm::Numbered, log));
  CHECK(string_arg(args, 1, "bind", log));
  CHECK(integer_arg(args, 2, "bind", log));
  const uint16_t port = checked_port(args[2].value, "bind");
  // The flag is true here and false in the members that name a peer. A failed resolution comes
  // back in a.failure, so it is tested before a.addr goes to the host.
  SocketAddress a = resolve_address(*s, args[1].text(), port, true, "bind");
  if (!a.failure.empty()) return host_error(log, a.failure, pos);
  if (::bind(s->fd(), reinterpret_cast<const sockaddr*>(&a.addr), a.len) < 0)
    return host_error(log, errno, pos);
  return Token::number(0, args[0].pos);
}

TARNEL_BUILTIN(execute__socket__listen) {
  TRY(auto s, socket_arg(args, "listen", SocketArgForm::Plain, log));
  // The script gives no queue length; SOMAXCONN asks for the longest the host allows.
  if (::listen(s->fd(), SOMAXCONN) < 0) return host_error(log, errno, pos);
  return Token::number(0, args[0].pos);
}

TARNEL_BUILTIN(execute__socket__accept) {
  TRY(auto s, socket_arg(args, "accept", SocketArgForm::Numbered, log));
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  const int fd = retry_interrupted([&] {
    // accept4 overwrites len with the size of the peer's address, so each retry must offer the
    // full buffer again.
    len = sizeof peer;
    return ::accept4(s->fd(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  });
  if (fd < 0) return host_error(log, errno, pos);
  // accept4 yields just a descriptor and the peer, so family and type are copied from the
  // listening socket.
  auto connection = std::make_shared<HostSocket>(fd, s->family, s->type);
  auto address = make_table();
  for (std::string& part : address_parts(peer)) address->add(Value::text(std::move(part)));
  // The script gets a table of two, in this order: the connection, then a table of the peer's
  // address parts.
  auto result = make_table();
  result->add(Value(make_shared_ref<Object>("socket", std::move(connection))));
  result->add(Value(address));
  return Token::table(result, args[0].pos);
}

}  // namespace tarnel
