// socket.connect, socket.connect_ex and socket.sendto against loopback peers.
#include <netdb.h>

#include "socket_fixture.h"

namespace tarnel {
namespace {

using namespace sockettest;

// One full conversation from the script's side: connect, send, then receive until the answer is
// complete. The listener exists before the connect, so the peer thread need not have reached its
// accept yet.
void client_exchange(int family, const char* host) {
  int port;
  Fd listener = peer_listener(family, port);
  std::string request;
  // The lambda writes request from the peer's thread, so the test may read it only after the join
  // below.
  Peer peer([&] {
    Fd c = peer_accept(listener);
    if (c.fd < 0) return;
    request = peer_read(c, 5);
    ::send(c.fd, "world", 5, MSG_NOSIGNAL);
  });
  Token s = new_socket(family);
  // The fourth argument is surplus and must be ignored. Host, port and surplus carry positions 2,
  // 3 and 4, which shows that the result's position is the socket token's and not one of theirs.
  Called conn = call("connect", {s, str(host, 2), num(port, 3), num(4, 4)});
  ASSERT_TRUE(conn.result.ok()) << conn.log->details;
  EXPECT_TRUE(values_equal(conn.result.value().value, Value(0)));
  EXPECT_EQ(conn.result.value().pos, s.pos);
  Called sent = call("send", {s, bytes("hello", 2)});
  ASSERT_TRUE(sent.result.ok()) << sent.log->details;
  EXPECT_TRUE(values_equal(sent.result.value().value, Value(5)));  // the count the host took
  EXPECT_EQ(sent.result.value().pos, s.pos);
  std::string reply;
  // TCP keeps no message boundaries. With 3 bytes at a time "world" needs at least two receives,
  // such as "wor" and "ld", and five if each brings one byte. The limit of five covers that worst
  // case and ends the loop when the peer has gone and receives come back empty.
  for (int i = 0; i < 5 && reply.size() < 5; ++i) {
    Called r = call("recv", {s, num(3, 2)});  // at most 3 bytes at a time
    ASSERT_TRUE(r.result.ok()) << r.log->details;
    EXPECT_LE(bytes_of(r.result.value()).size(), 3u);
    reply += bytes_of(r.result.value());
  }
  // Makes the thread's write to request visible here and guarantees that it is finished.
  peer.thread.join();
  EXPECT_EQ(request, "hello");
  EXPECT_EQ(reply, "world");
}

TEST(SocketPeer, ClientTalksToAnIpv4PeerServer) { client_exchange(AF_INET, "127.0.0.1"); }

TEST(SocketPeer, ClientTalksToAnIpv6PeerServer) {
  if (!has_ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback on this host";
  client_exchange(AF_INET6, "::1");
}

// Socket and listener are both IPv4, so the name has to end up as an IPv4 address even on a host
// where localhost has an IPv6 one too.
TEST(SocketPeer, ConnectResolvesLocalhost) {
  int port;
  Fd listener = peer_listener(AF_INET, port);
  Token s = new_socket();
  Called conn = call("connect", {s, str("localhost", 2), num(port, 3)});
  EXPECT_TRUE(conn.result.ok()) << conn.log->details;
  // Accepting on the listener shows that the connection arrived here, beyond connect's own word
  // for it.
  EXPECT_EQ(peer_accept(listener).fd >= 0, true);
}

TEST(SocketPeer, ConnectToAClosedPortRecordsTheHostsMessage) {
  const int port = closed_port();
  Called r = call("connect", {new_socket(), str("127.0.0.1", 2), num(port, 3)});
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.log->details, std::strerror(ECONNREFUSED));
  EXPECT_EQ(r.log->pos, r.pos);
  // The full text puts file, line and context before the host's message, while details holds the
  // message alone.
  EXPECT_EQ(r.log->as_string(),
            std::string("test.trn:100:main: error: ") + std::strerror(ECONNREFUSED));
}

// Here a refused connection is an ordinary result: the call succeeds, its value is the error
// number, and the log stays without an error. connect records the same refusal as a failure.
TEST(SocketPeer, ConnectExGivesTheHostsErrorNumber) {
  int port;
  Fd listener = peer_listener(AF_INET, port);
  struct Case {
    Token socket;
    int port;
    int64_t number;
  } cases[] = {
      {new_socket(), port, 0},
      {new_socket(), closed_port(), ECONNREFUSED},
      {new_socket(), 0, ECONNREFUSED},  // a missing port is 0
  };
  for (auto& c : cases) {
    Called r = call("connect_ex", {c.socket, str("127.0.0.1", 2), num(c.port, 3)});
    ASSERT_TRUE(r.result.ok()) << r.log->details;
    EXPECT_TRUE(values_equal(r.result.value().value, Value(c.number))) << c.number;
    EXPECT_EQ(r.result.value().pos, c.socket.pos);
    EXPECT_FALSE(r.log->iserror);
  }
  // Connected already: the host's number for that too.
  Called again = call("connect_ex", {cases[0].socket, str("127.0.0.1"), num(port)});
  // The socket of the first row is still held by cases and still connected, so a second attempt
  // gives EISCONN.
  EXPECT_TRUE(values_equal(again.result.value().value, Value(int64_t(EISCONN))));
  Token closed = new_socket();
  ASSERT_TRUE(call("close", {closed}).result.ok());
  Called stale = call("connect_ex", {closed, str("127.0.0.1"), num(port)});
  // Even a closed socket yields its error as a value here, not as a log entry.
  EXPECT_TRUE(values_equal(stale.result.value().value, Value(int64_t(EBADF))));
}

TEST(SocketPeer, NamesThatCannotBeResolvedAreRecordedByBoth) {
  // The resolver refuses these names itself: no name server is asked.
  const std::string names[] = {"no such host!", std::string("127.0.0.1\0.evil", 15), "::1", ""};
  for (const char* member : {"connect", "connect_ex"}) {
    for (const std::string& host : names) {
      Called r = call(member, {new_socket(), str(host, 2), num(80, 3)});
      // connect_ex hands back a number only for what the connect attempt answers. A name that does
      // not resolve is a recorded failure for it as well.
      ASSERT_FALSE(r.result.ok()) << member << " " << host;
      EXPECT_EQ(r.log->pos, r.pos);
      EXPECT_FALSE(r.log->details.empty());
    }
  }
  Called nul = call("connect", {new_socket(), str(std::string("127.0.0.1\0x", 11), 2), num(80, 3)});
  EXPECT_EQ(nul.log->details, gai_strerror(EAI_NONAME));
}

TEST(SocketPeer, PortOutsideTheRangeIsAHostFailure) {
  for (const char* member : {"connect", "connect_ex"}) {
    // Cut to 16 bits these would become real ports: 70000 turns into 4464, -80 into 65456 and
    // 65536 into 0. The check must therefore come before any narrowing.
    for (int64_t port : {int64_t(70000), int64_t(-80), int64_t(65536)}) {
      try {
        call(member, {new_socket(), str("127.0.0.1", 2), num(port, 3)});
        ADD_FAILURE() << member << " " << port;
      } catch (const HostFailure& f) {
        EXPECT_EQ(std::string(f.what()), std::string(member) + "(): port must be 0-65535");
      }
    }
  }
}

TEST(SocketPeer, SendtoReachesAUdpPeer) {
  struct Case {
    int family;
    // An IPv6 address stands in brackets, which keeps its own colons apart from the one before the
    // port.
    const char* address;  // %d: the peer's port
  } cases[] = {{AF_INET, "127.0.0.1:%d"}, {AF_INET, "localhost:%d"}, {AF_INET6, "[::1]:%d"}};
  for (const auto& c : cases) {
    if (c.family == AF_INET6 && !has_ipv6_loopback()) continue;
    Fd peer = peer_socket(c.family, SOCK_DGRAM);
    socklen_t len;
    sockaddr_storage a = loopback(c.family, 0, len);
    ASSERT_EQ(::bind(peer.fd, reinterpret_cast<sockaddr*>(&a), len), 0);
    char address[64];
    std::snprintf(address, sizeof address, c.address, local_port(peer.fd));

    Token s = new_socket(c.family, SOCK_DGRAM);
    Called r = call("sendto", {s, bytes("datagram", 2), str(address, 3)});
    ASSERT_TRUE(r.result.ok()) << address << ": " << r.log->details;
    // sendto answers 0 on success, unlike send, which gives the number of bytes taken.
    EXPECT_TRUE(values_equal(r.result.value().value, Value(0)));
    EXPECT_EQ(r.result.value().pos, s.pos);
    char buf[64];
    const ssize_t n = ::recv(peer.fd, buf, sizeof buf, 0);
    // A failed receive gives -1, which becomes an empty text and so a plain mismatch.
    EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "datagram") << address;
  }
}

TEST(SocketPeer, SendtoAddressOfTheWrongShapeIsAHostFailure) {
  // In turn: no port, an empty port, a service name, a sign, brackets without a port, a port above
  // 65535, and nothing at all. All of them throw; none is recorded in the log.
  const char* addresses[] = {
      "127.0.0.1", "127.0.0.1:", "127.0.0.1:http", "127.0.0.1:-5", "[::1]", "127.0.0.1:70000", ""};
  for (const char* address : addresses) {
    Token s = new_socket(AF_INET, SOCK_DGRAM);
    EXPECT_THROW(call("sendto", {s, bytes("x", 2), str(address, 3)}), HostFailure) << address;
  }
}

TEST(SocketPeer, SendtoFailuresOfTheHostAreRecorded) {
  Token closed = new_socket(AF_INET, SOCK_DGRAM);
  ASSERT_TRUE(call("close", {closed}).result.ok());
  // The address is well formed, so the call gets past the shape check and fails on the closed
  // descriptor. That kind of failure is recorded at the call's position.
  Called r = call("sendto", {closed, bytes("x", 2), str("127.0.0.1:9", 3)});
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.log->details, std::strerror(EBADF));
  EXPECT_EQ(r.log->pos, r.pos);
  Called unresolved =
      call("sendto", {new_socket(AF_INET, SOCK_DGRAM), bytes("x"), str("no host!:9")});
  ASSERT_FALSE(unresolved.result.ok());
  EXPECT_EQ(unresolved.log->details, gai_strerror(EAI_NONAME));
}

}  // namespace
}  // namespace tarnel
