// socket.bind, socket.listen and socket.accept against loopback peers.
#include <netdb.h>

#include "core/display.h"
#include "socket_fixture.h"

namespace tarnel {
namespace {

using namespace sockettest;

// The member's table result: the connection's socket token and the address texts.
struct Accepted {
  Token connection;
  std::vector<std::string> address;
};

// Checks the shape that accept promises, a two-entry table with keys 0 and 1, and unpacks it for
// the tests.
Accepted accepted(const Token& result) {
  const Table& t = *result.value.as_table();
  EXPECT_EQ(t.table.size(), 2u);
  EXPECT_TRUE(values_equal(t.table[0].key, Value(0)));
  EXPECT_TRUE(values_equal(t.table[1].key, Value(1)));
  // Table entries are bare values, while call takes tokens, so the connection is wrapped again at
  // the position of the result.
  Accepted a{Token(TokType::Object, t.table[0].value, result.pos), {}};
  EXPECT_EQ(a.connection.value.as_object()->name, "socket");
  // The address parts are all texts, the port included: a port of 54321 arrives as "54321".
  for (const auto& e : t.table[1].value.as_table()->table) a.address.push_back(e.value.as_str());
  return a;
}

// A script-side server on the loopback address of the family: bind, listen, accept one peer,
// receive its request and answer it.
void serve_one_peer(int family, const char* host) {
  Token s = new_socket(family);
  // Port 0 lets the host choose a free one, which is read back below once the socket is bound.
  Called bound = call("bind", {s, str(host, 2), num(0, 3)});
  ASSERT_TRUE(bound.result.ok()) << bound.log->details;
  EXPECT_EQ(bound.result.value().pos, s.pos);
  EXPECT_TRUE(values_equal(bound.result.value().value, Value(0)));
  // Comes before the peer thread starts, or its connect could be refused. Once the socket listens,
  // the kernel can complete the connection even before accept is called.
  ASSERT_TRUE(call("listen", {s}).result.ok());
  const int port = local_port(host_of(s)->fd());

  // Both are written on the peer's thread, so they are compared only after the join.
  int peer_port = -1;
  std::string answer;
  Peer peer([&] {
    Fd c = peer_socket(family, SOCK_STREAM);
    if (!peer_connect(c, family, port)) return;
    peer_port = local_port(c.fd);
    ::send(c.fd, "ping", 4, MSG_NOSIGNAL);
    answer = peer_read(c, 4);
  });

  Called acc = call("accept", {s, num(1, 2), num(2, 3)});  // extra arguments are dropped
  ASSERT_TRUE(acc.result.ok()) << acc.log->details;
  EXPECT_EQ(acc.result.value().type, TokType::Table);
  EXPECT_EQ(acc.result.value().pos, s.pos);
  Accepted a = accepted(acc.result.value());
  std::string request;
  // Four rounds suffice even if "ping" arrives one byte at a time.
  for (int i = 0; i < 4 && request.size() < 4; ++i) {
    Called r = call("recv", {a.connection, num(1024, 2)});
    ASSERT_TRUE(r.result.ok()) << r.log->details;
    // recv places its result at the call, whereas the bind and accept results above stand at the
    // socket token.
    EXPECT_EQ(r.result.value().pos, r.pos);
    request += bytes_of(r.result.value());
  }
  EXPECT_EQ(request, "ping");
  Called sent = call("sendall", {a.connection, bytes("pong", 2)});
  ASSERT_TRUE(sent.result.ok()) << sent.log->details;
  peer.thread.join();
  EXPECT_EQ(answer, "pong");

  const std::string loop = family == AF_INET6 ? "::1" : "127.0.0.1";
  // An IPv6 address has two parts more than an IPv4 one, the flow information and the scope, both
  // 0 for this loopback peer.
  ASSERT_EQ(a.address.size(), family == AF_INET6 ? 4u : 2u);
  EXPECT_EQ(a.address[0], loop);
  EXPECT_EQ(a.address[1], std::to_string(peer_port));
  if (family == AF_INET6) {
    EXPECT_EQ(a.address[2], "0");
    EXPECT_EQ(a.address[3], "0");
  }
  // The connection and the listener close independently.
  ASSERT_TRUE(call("close", {s}).result.ok());
  // The listener is closed and the peer has already gone, yet the send succeeds: the kernel
  // accepts the byte before it learns that nobody will read it.
  EXPECT_TRUE(call("send", {a.connection, bytes("x")}).result.ok());
  ASSERT_TRUE(call("close", {a.connection}).result.ok());
}

TEST(SocketServer, AcceptsAnIpv4PeerReceivesAndAnswers) { serve_one_peer(AF_INET, "127.0.0.1"); }

TEST(SocketServer, AcceptsAnIpv6Peer) {
  if (!has_ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback on this host";
  serve_one_peer(AF_INET6, "::1");
}

TEST(SocketServer, ListenerAcceptsAgainAfterAConnection) {
  Token s = new_socket();
  ASSERT_TRUE(call("bind", {s, str("127.0.0.1"), num(0)}).result.ok());
  ASSERT_TRUE(call("listen", {s}).result.ok());
  const int port = local_port(host_of(s)->fd());
  // The two clients run one after the other on a single thread. Each waits in peer_read until the
  // server closes its connection, so without the close in the loop below the second would be held
  // up.
  Peer peer([&] {
    for (int i = 0; i < 2; ++i) {
      Fd c = peer_socket(AF_INET, SOCK_STREAM);
      if (!peer_connect(c, AF_INET, port)) return;
      peer_read(c, 1);  // until the server closes
    }
  });
  for (int i = 0; i < 2; ++i) {
    Called acc = call("accept", {s});
    ASSERT_TRUE(acc.result.ok()) << acc.log->details;
    ASSERT_TRUE(call("close", {accepted(acc.result.value()).connection}).result.ok());
  }
}

TEST(SocketServer, HostTextsForBind) {
  // The empty text is every local address; a missing port is 0, any free one.
  Token any = new_socket();
  ASSERT_TRUE(call("bind", {any, str("")}).result.ok());
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(host_of(any)->fd(), reinterpret_cast<sockaddr*>(&a), &len);
  // The address is stored in network byte order, so the constant is converted before the
  // comparison.
  EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_ANY));
  // A port other than 0 shows that the host really bound the socket.
  EXPECT_NE(ntohs(a.sin_port), 0);

  Token named = new_socket();
  ASSERT_TRUE(call("bind", {named, str("localhost")}).result.ok());
  getsockname(host_of(named)->fd(), reinterpret_cast<sockaddr*>(&a), &len);
  EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST(SocketServer, OperatingSystemFailuresAreRecordedAtTheCallPosition) {
  // Stays open throughout the loop, which keeps its port taken for the EADDRINUSE row. The row
  // after that binds this same socket a second time.
  Token first = new_socket();
  ASSERT_TRUE(call("bind", {first, str("127.0.0.1"), num(0)}).result.ok());
  const int port = local_port(host_of(first)->fd());
  Token closed = new_socket();
  ASSERT_TRUE(call("close", {closed}).result.ok());
  // The resolver refuses these names itself: no name server is asked.
  struct Case {
    const char* member;
    std::vector<Token> args;
    std::string message;
  } cases[] = {
      {"bind", {new_socket(), str("127.0.0.1", 2), num(port, 3)}, std::strerror(EADDRINUSE)},
      {"bind", {first, str("127.0.0.1", 2), num(0, 3)}, std::strerror(EINVAL)},  // bound already
      {"bind", {new_socket(), str("no such host!", 2), num(0, 3)}, gai_strerror(EAI_NONAME)},
      {"bind",
       {new_socket(), str(std::string("127.0.0.1\0junk", 14), 2)},
       gai_strerror(EAI_NONAME)},
      {"bind", {new_socket(), str("::1", 2)}, gai_strerror(EAI_ADDRFAMILY)},
      {"bind", {closed, str("127.0.0.1", 2)}, std::strerror(EBADF)},
      {"listen", {closed}, std::strerror(EBADF)},
      {"accept", {new_socket()}, std::strerror(EINVAL)},  // never made to listen
      {"accept", {closed}, std::strerror(EBADF)},
  };
  for (auto& c : cases) {
    Called r = call(c.member, c.args);
    ASSERT_FALSE(r.result.ok()) << c.member << ": " << c.message;
    EXPECT_EQ(r.log->details, c.message) << c.member;
    EXPECT_EQ(r.log->pos, r.pos) << c.member << ": " << c.message;
  }
}

TEST(SocketServer, PortOutsideTheRangeIsAHostFailure) {
  Token s = new_socket();
  // The last value is 10 to the 30th, too large for 64 bits and therefore parsed from text. Cut to
  // 16 bits, 65536 would become 0 and -1 would become 65535, both ports the host would accept.
  const Token ports[] = {
      num(65536, 3), num(70000, 3), num(-1, 3),
      Token(TokType::Num, Value(*Integer::parse("1" + std::string(30, '0'))), at(3))};
  // All refusals use the same socket, so a single check after the loop shows that none of them
  // bound it.
  for (const Token& p : ports) {
    try {
      call("bind", {s, str("127.0.0.1", 2), p});
      // Reports the port and carries on, so one that slips through does not hide the others.
      ADD_FAILURE() << "no host failure for " << display(p.value);
    } catch (const HostFailure& f) {
      EXPECT_STREQ(f.what(), "bind(): port must be 0-65535");
    }
  }
  // Still unbound: the refusal came before the host (no wrap-around to another port).
  EXPECT_EQ(local_port(host_of(s)->fd()), 0);
  // The edge of the range reaches the host, whatever it answers.
  EXPECT_NO_THROW(call("bind", {s, str("127.0.0.1", 2), num(65535, 3)}));
}

}  // namespace
}  // namespace tarnel
