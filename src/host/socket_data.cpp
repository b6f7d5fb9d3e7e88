// socket.send, socket.sendall and socket.recv: data transfer on a connected socket.
#include <sys/socket.h>

#include <algorithm>

#include "base/integer.h"
#include "base/limits.h"
#include "builtins/args.h"
#include "core/bytes.h"
#include "core/objects.h"
#include "host/socket.h"

namespace tarnel {

namespace {

// MSG_NOSIGNAL: a peer that has gone away is an EPIPE failure, not a SIGPIPE that ends the
// interpreter.
ssize_t send_some(int fd, std::string_view data) {
  return retry_interrupted([&] { return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL); });
}

}  // namespace

TARNEL_BUILTIN(execute__socket__send) {
  TRY(auto s, socket_arg(args, "send", SocketArgForm::Numbered, log));
  TRY(auto data, bytes_arg(args, 1, "send", log));
  const ssize_t sent = send_some(s->fd(), data);
  if (sent < 0) return host_error(log, errno, pos);
  // The count the host took, so that a script can send the rest.
  return Token::number(int64_t(sent), args[0].pos);
}

TARNEL_BUILTIN(execute__socket__sendall) {
  TRY(auto s, socket_arg(args, "sendall", SocketArgForm::Numbered, log));
  TRY(auto data, bytes_arg(args, 1, "sendall", log));
  // One send even for no bytes, so that a closed socket still fails.
  do {
    const ssize_t sent = send_some(s->fd(), data);
    if (sent < 0) return host_error(log, errno, pos);
    data.remove_prefix(static_cast<size_t>(sent));
  } while (!data.empty());
  return Token::number(0, args[0].pos);
}

TARNEL_BUILTIN(execute__socket__recv) {
  TRY(auto s, socket_arg(args, "recv", SocketArgForm::Plain, log));
  if (!args[1].is(TokType::Num)) return arg_error(log, "recv", lone_argument(kMustBeNumber), args);
  if (args[1].value.is_dec()) return arg_error(log, "recv", lone_argument(" must be a int"), args);
  const Integer& size = args[1].value.as_int();
  if (size.sign() < 0) throw HostFailure("negative buffersize in recv");
  // A stream hands what does not fit to the next receive; see kMaxRecvBytes.
  const size_t want =
      size.fits_int64() ? std::min(size_t(size.small()), kMaxRecvBytes) : kMaxRecvBytes;
  auto bytes = std::make_shared<Bytes>();
  // Some hosts wait for data even when asked for none; the answer is known at once.
  if (want == 0) {
    if (s->fd() < 0) return host_error(log, EBADF, pos);
    return bytes_token(std::move(bytes), pos);
  }
  bytes->data.resize(want);
  const ssize_t got =
      retry_interrupted([&] { return ::recv(s->fd(), bytes->data.data(), want, 0); });
  if (got < 0) return host_error(log, errno, pos);
  bytes->data.resize(static_cast<size_t>(got));
  bytes->data.shrink_to_fit();
  return bytes_token(std::move(bytes), pos);
}

}  // namespace tarnel
