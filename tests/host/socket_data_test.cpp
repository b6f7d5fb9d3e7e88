// socket.send, socket.sendall and socket.recv, also with peers that go away mid-transfer.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <chrono>

#include "base/limits.h"
#include "socket_fixture.h"

namespace tarnel {
namespace {

using namespace sockettest;

// A connected pair: the script's socket token and the peer's descriptor.
struct Connection {
  // Fd can be moved but not copied, so the same holds for a Connection, and the peer's descriptor
  // has one owner. peer.fd is -1 if no connection arrived in time.
  Token script;
  Fd peer;
};

// One thread can do both ends because the kernel completes the connection in the listener's
// backlog before it is accepted. The listener closes on return; the accepted connection lives on.
Connection connect_pair() {
  int port;
  Fd listener = peer_listener(AF_INET, port);
  Token s = new_socket();
  Called c = call("connect", {s, str("127.0.0.1"), num(port)});
  // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
  EXPECT_TRUE(c.result.ok()) << c.log->details;
  return Connection{s, peer_accept(listener)};
}

TEST(SocketData, SendallDeliversEveryByte) {
  Connection c = connect_pair();
  std::string payload(4 << 20, '\0');  // far more than one send takes
  // Neighbouring bytes differ, so lost or shifted data shows up. The values wrap at 256: index 36
  // gives 252 and index 37 gives 259 - 256 = 3.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(i * 7);
  std::string received;
  // The peer has to read on its own thread, since sendall blocks once the socket buffers are full.
  // It is declared after the connection and the string it uses, so an early return joins it before
  // they are destroyed.
  Peer peer([&] { received = peer_read(c.peer, payload.size()); });
  Called r = call("sendall", {c.script, bytes(payload, 2)});
  ASSERT_TRUE(r.result.ok()) << r.log->details;
  EXPECT_TRUE(values_equal(r.result.value().value, Value(0)));
  EXPECT_EQ(r.result.value().pos, c.script.pos);
  // Join before reading received, which the peer's thread writes.
  peer.thread.join();
  EXPECT_TRUE(received == payload) << received.size() << " of " << payload.size();
}

// The peer sends nothing here, so the receive of size 0 has to come back with no data queued.
TEST(SocketData, EmptyBytesAndSizeZeroReachTheHost) {
  Connection c = connect_pair();
  Called s = call("send", {c.script, bytes("")});
  ASSERT_TRUE(s.result.ok()) << s.log->details;
  EXPECT_TRUE(values_equal(s.result.value().value, Value(0)));
  EXPECT_TRUE(call("sendall", {c.script, bytes("")}).result.ok());
  Called r = call("recv", {c.script});  // the missing size is 0
  ASSERT_TRUE(r.result.ok()) << r.log->details;
  EXPECT_EQ(bytes_of(r.result.value()), "");
}

TEST(SocketData, RecvTakesAtMostTheSizeAndLeavesTheRestQueued) {
  Connection c = connect_pair();
  ::send(c.peer.fd, "abcdef", 6, MSG_NOSIGNAL);
  std::string first;
  // A stream may hand over the bytes in pieces, so each round asks only for what is still lacking:
  // 2 at first, then 1 if just "a" came.
  while (first.size() < 2) {
    Called r = call("recv", {c.script, num(2 - int64_t(first.size()))});
    ASSERT_TRUE(r.result.ok());
    first += bytes_of(r.result.value());
  }
  EXPECT_EQ(first, "ab");
  // A size past any buffer worth making still takes what came.
  std::string rest;
  while (rest.size() < 4) {
    // The size is 1 followed by 25 zeros, beyond the 64-bit range (about 9.2e18), so it is parsed
    // from text instead of made with num().
    Called r = call(
        "recv",
        {c.script, Token(TokType::Num, Value(*Integer::parse("1" + std::string(25, '0'))), at(2))});
    ASSERT_TRUE(r.result.ok());
    ASSERT_FALSE(bytes_of(r.result.value()).empty());
    rest += bytes_of(r.result.value());
  }
  EXPECT_EQ(rest, "cdef");
}

TEST(SocketData, OneReceiveTakesAtMostTheBufferLimit) {
  Connection c = connect_pair();
  const std::string payload(kMaxRecvBytes + 100, 'y');
  Peer peer([&] { ::send(c.peer.fd, payload.data(), payload.size(), MSG_NOSIGNAL); });
  size_t total = 0;
  for (int i = 0; i < 1000 && total < payload.size(); ++i) {
    // Asks for the whole payload each time, 100 bytes more than the limit, so the limit and not
    // the requested size has to bound the result.
    Called r = call("recv", {c.script, num(int64_t(payload.size()))});
    ASSERT_TRUE(r.result.ok()) << r.log->details;
    const size_t n = bytes_of(r.result.value()).size();
    ASSERT_GT(n, 0u);
    EXPECT_LE(n, kMaxRecvBytes);
    total += n;
  }
  EXPECT_EQ(total, payload.size());
}

// With more than the limit waiting, one receive takes the limit exactly and the next the rest.
// The script's receive buffer must hold all of it, which a host may refuse.
TEST(SocketData, WithMoreWaitingOneReceiveTakesTheWholeBufferLimit) {
  int port;
  Fd listener = peer_listener(AF_INET, port);
  Token s = new_socket();
  const int fd = host_of(s)->fd();
  const int room = 4 << 20;
  // Set before connecting, because TCP settles its window scaling during the handshake. That is
  // why connect_pair() is not used here.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  ASSERT_TRUE(call("connect", {s, str("127.0.0.1"), num(port)}).result.ok());
  Fd peer = peer_accept(listener);
  ASSERT_GE(peer.fd, 0);
  timeval tv{5, 0};
  // Nobody reads while the queue fills, so a send into too small a buffer would block; the
  // time-out lets the sender be joined on the skip path.
  setsockopt(peer.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  const std::string payload(kMaxRecvBytes + 1, 'z');
  Peer sender([&] { ::send(peer.fd, payload.data(), payload.size(), MSG_NOSIGNAL); });
  int queued = 0;
  // Waits up to 500 * 10 ms = 5 seconds for the whole payload to be queued, without taking any of
  // it.
  for (int i = 0; i < 500 && size_t(queued) < payload.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::ioctl(fd, FIONREAD, &queued);
  }
  if (size_t(queued) < payload.size()) {
    sender.thread.join();
    GTEST_SKIP() << "the receive buffer here holds only " << queued << " bytes";
  }
  const Token size = num(int64_t(payload.size()));
  Called first = call("recv", {s, size});
  ASSERT_TRUE(first.result.ok()) << first.log->details;
  EXPECT_EQ(bytes_of(first.result.value()).size(), kMaxRecvBytes);
  Called rest = call("recv", {s, size});
  ASSERT_TRUE(rest.result.ok()) << rest.log->details;
  EXPECT_EQ(bytes_of(rest.result.value()), "z");
}

// Unlike the recorded errors of the other tests, this failure leaves the call as a C++ exception,
// so there is no result to inspect.
TEST(SocketData, NegativeSizeIsAHostFailure) {
  Connection c = connect_pair();
  try {
    call("recv", {c.script, num(-1, 2)});
    FAIL() << "no host failure";
  } catch (const HostFailure& f) {
    EXPECT_STREQ(f.what(), "negative buffersize in recv");
  }
}

TEST(SocketData, PeerThatClosesGivesEmptyBytes) {
  Connection c = connect_pair();
  ::send(c.peer.fd, "last", 4, MSG_NOSIGNAL);
  c.peer.reset();
  std::string got;
  // Five rounds are enough: "last" can arrive in at most four pieces, and one more receive sees
  // the end.
  for (int i = 0; i < 5; ++i) {
    Called r = call("recv", {c.script, num(1024)});
    ASSERT_TRUE(r.result.ok()) << r.log->details;
    if (bytes_of(r.result.value()).empty()) break;
    got += bytes_of(r.result.value());
  }
  EXPECT_EQ(got, "last");
  Called r = call("recv", {c.script, num(1024)});
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(r.result.value().value.as_object()->name, "bytes");
  EXPECT_EQ(bytes_of(r.result.value()), "");
}

TEST(SocketData, PeerThatResetsIsARecordedError) {
  Connection c = connect_pair();
  // Lingering switched on with a time of 0 makes close send a reset instead of an orderly end.
  linger hard{1, 0};  // close with a reset
  setsockopt(c.peer.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  c.peer.reset();
  Called r = call("recv", {c.script, num(1024)});
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.log->details, std::strerror(ECONNRESET));
  // Host errors are placed at the call, whereas argument errors are placed at the first argument.
  EXPECT_EQ(r.log->pos, r.pos);
}

// SIGPIPE at its default for a while, as a shell starts the interpreter. The test process
// may ignore it by then: Tcl does so for the whole process once a window test made a window.
class DefaultBrokenPipeSignal {
 public:
  // The signal action belongs to the whole process, so the previous one is saved in old_ and put
  // back by the destructor.
  DefaultBrokenPipeSignal() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGPIPE, &dfl, &old_);
  }
  ~DefaultBrokenPipeSignal() { sigaction(SIGPIPE, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

TEST(SocketData, WritingToAPeerThatWentAwayIsAnErrorNotASignal) {
  // A SIGPIPE would end this process, failing the test.
  DefaultBrokenPipeSignal at_default;
  Connection c = connect_pair();
  std::string first_bytes;
  Peer peer([&] {
    first_bytes = peer_read(c.peer, 10);
    c.peer.reset();  // gone mid-transfer
  });
  const std::string chunk(1 << 20, 'x');
  bool failed = false;
  for (const char* member : {"sendall", "send"}) {
    // The first sends may succeed into the buffers before the peer's close is noticed, hence the
    // repeated tries. Once sendall has failed, this loop is skipped for send, but the follow-up
    // call below still checks send on the broken connection.
    for (int i = 0; i < 64 && !failed; ++i) {
      Called r = call(member, {c.script, bytes(chunk)});
      if (!r.result.ok()) {
        failed = true;
        EXPECT_TRUE(r.log->details == std::strerror(EPIPE) ||
                    r.log->details == std::strerror(ECONNRESET))
            << r.log->details;
        EXPECT_EQ(r.log->pos, r.pos);
      }
    }
    if (failed) {
      // Once broken, every further send fails the same way.
      Called again = call(member, {c.script, bytes("more")});
      EXPECT_FALSE(again.result.ok());
    }
  }
  peer.thread.join();
  EXPECT_EQ(first_bytes, std::string(10, 'x'));
  EXPECT_TRUE(failed);
}

TEST(SocketData, UnconnectedAndClosedSocketsAreRecordedErrors) {
  Token closed = new_socket();
  ASSERT_TRUE(call("close", {closed}).result.ok());
  // The error depends on the socket's state: an unconnected one gives EPIPE for sending and
  // ENOTCONN for receiving, a closed one EBADF. The closed case with empty bytes shows that
  // sendall fails even with nothing to deliver.
  struct Case {
    const char* member;
    std::vector<Token> args;
    int err;
  } cases[] = {
      {"send", {new_socket(), bytes("x", 2)}, EPIPE},
      {"sendall", {new_socket(), bytes("x", 2)}, EPIPE},
      {"recv", {new_socket(), num(10, 2)}, ENOTCONN},
      {"send", {closed, bytes("x", 2)}, EBADF},
      {"sendall", {closed, bytes("", 2)}, EBADF},
      {"recv", {closed, num(10, 2)}, EBADF},
  };
  for (auto& c : cases) {
    Called r = call(c.member, c.args);
    ASSERT_FALSE(r.result.ok()) << c.member;
    EXPECT_EQ(r.log->details, std::strerror(c.err)) << c.member;
    EXPECT_EQ(r.log->pos, r.pos) << c.member;
  }
}

TEST(SocketData, ConnectionsOpenedAndClosedLeakNoDescriptor) {
  int port;
  Fd listener = peer_listener(AF_INET, port);
  Token server = new_socket();
  ASSERT_TRUE(call("bind", {server, str("127.0.0.1"), num(0)}).result.ok());
  ASSERT_TRUE(call("listen", {server}).result.ok());
  const int server_port = local_port(host_of(server)->fd());
  // Counted after the listener and the server are open, so only descriptors left over from the
  // rounds can change the number. A single leak per round would add 200.
  const int before = open_descriptors();
  for (int i = 0; i < 200; ++i) {
    Token s = new_socket();
    ASSERT_TRUE(call("connect", {s, str("127.0.0.1"), num(port)}).result.ok());
    Fd accepted = peer_accept(listener);
    Fd client = peer_socket(AF_INET, SOCK_STREAM);
    ASSERT_TRUE(peer_connect(client, AF_INET, server_port));
    Called acc = call("accept", {server});
    ASSERT_TRUE(acc.result.ok());
    // One closed by the script, the other dropped with its table.
    ASSERT_TRUE(call("close", {s}).result.ok());
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace tarnel
