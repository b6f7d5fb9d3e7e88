// Calling socket members directly, and small loopback peers that the tests start and stop.
// Peers use only 127.0.0.1 and ::1, and every wait of theirs is bounded.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/builtin.h"
#include "core/bytes.h"
#include "core/objects.h"
#include "core/table.h"
#include "host/modules.h"
#include "host/socket.h"
#include "support/call.h"

namespace tarnel::sockettest {

using test::at;
using test::Called;
using test::dec;
using test::kCallLine;
using test::num;
using test::str;

inline Token bytes(std::string data, long line = 1) {
  auto b = std::make_shared<Bytes>();
  b->data = std::move(data);
  return Token(TokType::Object, Value(make_shared_ref<Object>("bytes", b)), at(line));
}
// The same value at another line (a token of a later argument).
inline Token moved(const Token& t, long line) { return Token(t.type, t.value, at(line)); }

// socket.member(args...), called at kCallLine.
inline Called call(std::string_view member, std::vector<Token> args) {
  return test::call("socket", member, std::move(args));
}

// A fresh module table, as a load statement builds it.
inline TableRef load_socket() { return make_module_table(*socket_module()); }

// socket.addressFamily.NAME or socket.socketKind.NAME of a fresh load.
inline Token constant(std::string_view table, std::string_view name, long line = 1) {
  TableRef module = load_socket();
  const Value* t = module->getMethod(table);
  const Value* c = t->as_table()->getMethod(name);
  return Token(TokType::Object, *c, at(line));
}

inline std::shared_ptr<HostSocket> host_of(const Token& t) {
  return std::dynamic_pointer_cast<HostSocket>(t.value.as_object()->value);
}

inline const std::string& bytes_of(const Token& t) {
  return std::dynamic_pointer_cast<Bytes>(t.value.as_object()->value)->data;
}

// socket.new() or socket.new(family, kind), which must succeed.
inline Token new_socket(int family = AF_INET, int kind = SOCK_STREAM) {
  const char* f = family == AF_INET6 ? "INET6" : "INET";
  const char* k = kind == SOCK_DGRAM ? "DGRAM" : "STREAM";
  auto c = family == AF_INET && kind == SOCK_STREAM
               ? call("new", {})
               : call("new", {constant("addressFamily", f), constant("socketKind", k)});
  EXPECT_TRUE(c.result.ok()) << c.log->details;
  return c.result.value();
}

inline int local_port(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port)
                                 : ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
}

// Open descriptors of this process.
inline int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n - 1;  // the directory's own
}

// A plain host descriptor for the peer side; closed when it goes.
struct Fd {
  explicit Fd(int fd = -1) : fd(fd) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    reset();
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd;
};

inline sockaddr_storage loopback(int family, int port, socklen_t& len) {
  sockaddr_storage a{};
  if (family == AF_INET6) {
    auto& a6 = reinterpret_cast<sockaddr_in6&>(a);
    a6.sin6_family = AF_INET6;
    a6.sin6_addr = in6addr_loopback;
    a6.sin6_port = htons(port);
    len = sizeof a6;
  } else {
    auto& a4 = reinterpret_cast<sockaddr_in&>(a);
    a4.sin_family = AF_INET;
    a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a4.sin_port = htons(port);
    len = sizeof a4;
  }
  return a;
}

// A peer socket whose receives give up after a few seconds, so no test can hang on it.
inline Fd peer_socket(int family, int kind) {
  Fd s(::socket(family, kind | SOCK_CLOEXEC, 0));
  timeval tv{5, 0};
  setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return s;
}

inline bool peer_connect(const Fd& s, int family, int port) {
  socklen_t len;
  sockaddr_storage a = loopback(family, port, len);
  return ::connect(s.fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
}

// A listening peer on a free loopback port.
inline Fd peer_listener(int family, int& port) {
  Fd s = peer_socket(family, SOCK_STREAM);
  socklen_t len;
  sockaddr_storage a = loopback(family, 0, len);
  ::bind(s.fd, reinterpret_cast<sockaddr*>(&a), len);
  ::listen(s.fd, 8);
  port = local_port(s.fd);
  return s;
}

// Accepts one connection within a few seconds; -1 when none came.
inline Fd peer_accept(const Fd& listener) {
  pollfd p{listener.fd, POLLIN, 0};
  if (::poll(&p, 1, 5000) != 1) return Fd();
  Fd c(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
  timeval tv{5, 0};
  setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return c;
}

// Reads until want bytes came, the peer closed, or the time-out.
inline std::string peer_read(const Fd& s, size_t want) {
  std::string got;
  char buf[4096];
  while (got.size() < want) {
    const ssize_t n = ::recv(s.fd, buf, std::min(sizeof buf, want - got.size()), 0);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  return got;
}

// A free loopback port where nothing listens (bound once, then released).
inline int closed_port(int family = AF_INET) {
  int port;
  Fd s = peer_listener(family, port);
  return port;
}

inline bool has_ipv6_loopback() {
  Fd s(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd < 0) return false;
  socklen_t len;
  sockaddr_storage a = loopback(AF_INET6, 0, len);
  return ::bind(s.fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
}

// A peer running beside the test; joined when the test's scope ends.
struct Peer {
  explicit Peer(std::function<void()> body) : thread(std::move(body)) {}
  ~Peer() {
    if (thread.joinable()) thread.join();
  }
  std::thread thread;
};

}  // namespace tarnel::sockettest
