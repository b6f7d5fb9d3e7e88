// Socket scripts run by build/tarnel against peers of the test, on loopback only. Every run is
// killed past its deadline, and every peer wait is bounded.
#include <chrono>
#include <regex>

#include "socket_fixture.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarnel {
namespace {

using namespace sockettest;

// One run of the interpreter on a script file t.trn in a scratch directory, with no input.
class ScriptRun {
 public:
  // The interpreter starts as soon as the object is constructed and runs beside the test, so
  // whatever the script needs from its peer at once must be ready before this.
  explicit ScriptRun(const std::string& text)
      : run_({.args = {dir_.write("t.trn", text)}, .dir = dir_.path()}) {}
  void interrupt() { run_.interrupt(); }
  // The standard output once the run has ended, which it must do normally and silently on
  // standard error.
  std::string finish() {
    test::Finished f = run_.finish();
    // Holds for failing scripts too: the driver prints their errors on standard output and still
    // ends with status 0.
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.err, "");
    return f.out;
  }

 private:
  // Must stay declared before run_. The initialiser of run_ writes the script through it, and
  // destruction in reverse order ends the run before the directory goes.
  test::ScratchDir dir_;
  test::Piped run_;
};

// Replaces every PORT in the text, in capitals only, so a script cannot use that word for anything
// else.
std::string with_port(std::string text, int port) {
  return std::regex_replace(text, std::regex("PORT"), std::to_string(port));
}

// Connects to the script's server once it listens (a bounded number of tries).
Fd connect_when_listening(int port) {
  // 500 tries with 10 ms between them allow the script about five seconds to start. Each try takes
  // a new socket, because the state of a socket after a failed connect is not one to build on.
  for (int i = 0; i < 500; ++i) {
    Fd c = peer_socket(AF_INET, SOCK_STREAM);
    if (peer_connect(c, AF_INET, port)) return c;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Fd();
}

TEST(SocketScript, ServerAcceptsReceivesAndAnswers) {
  // The test picks the port, since a script that binds to port 0 would have no way here to tell
  // its peer which one it got.
  const int port = closed_port();
  ScriptRun run(with_port(R"(load socket
s = |socket.new|
socket.bind s, "127.0.0.1", PORT
socket.listen s
c = |socket.accept s|
conn = c[0]
print c[1][0]
data = |socket.recv conn, 1024|
print data
socket.sendall conn, data
socket.sendall conn, |encode "pong"|
socket.close conn
socket.close s
print "done"
)",
                          port));
  Fd peer = connect_when_listening(port);
  ASSERT_GE(peer.fd, 0) << "the script never listened";
  ::send(peer.fd, "ping", 4, MSG_NOSIGNAL);
  // Eight bytes cover the echoed "ping" and the "pong" that follows. They come from two separate
  // sends and may arrive in pieces.
  EXPECT_EQ(peer_read(peer, 8), "pingpong");  // echoed, then answered
  // Bytes print only as an object, so this text cannot show what was received. The echo checked on
  // the peer's side does that.
  EXPECT_EQ(run.finish(), "127.0.0.1\n<object bytes>\ndone\n");
}

TEST(SocketScript, ClientTalksToAPeerServer) {
  int port;
  // Listening before the script starts means its connect needs no retries, unlike the server case.
  Fd listener = peer_listener(AF_INET, port);
  ScriptRun run(with_port(R"(load socket
s = |socket.new|
socket.connect s, "127.0.0.1", PORT
hello = |encode "hello"|
print |socket.send s, hello|
reply = |socket.recv s, 5|
socket.sendall s, reply
socket.close s
)",
                          port));
  Fd c = peer_accept(listener);
  ASSERT_GE(c.fd, 0) << "the script never connected";
  // Reading the greeting first keeps the order of the exchange: the script has sent before the
  // answer goes out.
  EXPECT_EQ(peer_read(c, 5), "hello");
  ::send(c.fd, "world", 5, MSG_NOSIGNAL);
  EXPECT_EQ(peer_read(c, 5), "world");
  EXPECT_EQ(run.finish(), "5\n");
}

TEST(SocketScript, SendtoReachesAUdpPeer) {
  Fd peer = peer_socket(AF_INET, SOCK_DGRAM);
  socklen_t len;
  sockaddr_storage a = loopback(AF_INET, 0, len);
  // The peer is bound before the script runs, because a datagram for a port nobody holds is lost
  // and would not be sent again.
  ASSERT_EQ(::bind(peer.fd, reinterpret_cast<sockaddr*>(&a), len), 0);
  ScriptRun run(with_port(R"(load socket
u = |socket.new socket.addressFamily.INET, socket.socketKind.DGRAM|
d = |encode "datagram"|
print |socket.sendto u, d, "127.0.0.1:PORT"|
)",
                          local_port(peer.fd)));
  EXPECT_EQ(peer_read(peer, 8), "datagram");
  EXPECT_EQ(run.finish(), "0\n");
}

TEST(SocketScript, PeerThatGoesAwayGivesEmptyBytesThenAnError) {
  int port;
  Fd listener = peer_listener(AF_INET, port);
  // 65536 bytes, sent up to 2000 times, come to about 125 MiB. The first sends may still succeed
  // after the peer has gone, as the kernel only queues them; the loop gives the reset ample time
  // to arrive.
  std::string chunk(1 << 16, 'x');
  ScriptRun run(with_port(R"(load socket
s = |socket.new|
socket.connect s, "127.0.0.1", PORT
print |socket.recv s, 1024|
chunk = |encode ")" + chunk + R"("|
loop 2000 $(
  socket.sendall s, chunk
)
print "never"
)",
                          port));
  {
    Fd c = peer_accept(listener);
    ASSERT_GE(c.fd, 0);
  }  // closed before anything was sent
  const std::string out = run.finish();
  EXPECT_TRUE(std::regex_match(
      out, std::regex("<object bytes>\nt\\.trn:7:sendall: error: (Broken pipe|Connection reset by "
                      "peer)\n")))
      << out;
}

TEST(SocketScript, ConsoleInterruptEndsAWaitingReceive) {
  int port;
  Fd listener = peer_listener(AF_INET, port);
  ScriptRun run(with_port(R"(load socket
s = |socket.new|
socket.connect s, "127.0.0.1", PORT
print "connected"
data = |socket.recv s, 16|
print "never"
)",
                          port));
  // c stays open until the end of the test. If it closed early, recv would return empty bytes and
  // the script would go on to print "never".
  Fd c = peer_accept(listener);
  ASSERT_GE(c.fd, 0) << "the script never connected";
  // The peer sends nothing: the script waits in recv until the interrupt.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.interrupt();
  EXPECT_EQ(run.finish(), "connected\n\nt.trn:-1: error: keyboard interrupt\n");
}

TEST(SocketScript, FailuresAsTheDriverReportsThem) {
  const int closed = closed_port();
  // Recorded failures name line and member. Two lines precede each body, so its first line is 3
  // and a listen after a close is 4. Host failures are printed after an empty line with position
  // -1 and the message in quotes. 111 is ECONNREFUSED on Linux.
  struct Case {
    const char* script;
    const char* out;
  } cases[] = {
      {"socket.connect s, \"127.0.0.1\", CLOSED\n", "t.trn:3:connect: error: Connection refused\n"},
      {"print |socket.connect_ex s, \"127.0.0.1\", CLOSED|\n", "111\n"},
      {"socket.bind s, 8080\n",
       "t.trn:3:bind: error: operand type for bind argument #2 must be a string\n"},
      {"socket.close s\nsocket.listen s\n", "t.trn:4:listen: error: Bad file descriptor\n"},
      {"socket.bind s, \"no such host!\", 0\n", "t.trn:3:bind: error: Name or service not known\n"},
      {"socket.bind s, \"127.0.0.1\", 70000\n",
       "\nt.trn:-1: error: unexpected error: \"bind(): port must be 0-65535\"\n"},
      {"socket.connect s, \"127.0.0.1\", -1\n",
       "\nt.trn:-1: error: unexpected error: \"connect(): port must be 0-65535\"\n"},
      {"print |socket.connect_ex s, \"127.0.0.1\", 65536|\n",
       "\nt.trn:-1: error: unexpected error: \"connect_ex(): port must be 0-65535\"\n"},
      {"socket.sendto s, |encode \"x\"|, \"127.0.0.1:99999\"\n",
       "\nt.trn:-1: error: unexpected error: \"sendto(): port must be 0-65535\"\n"},
      {"socket.sendto s, |encode \"x\"|, \"127.0.0.1\"\n",
       "\nt.trn:-1: error: unexpected error: \"sendto(): address must be a text of the form "
       "host:port\"\n"},
      {"print |socket.recv s, -1|\n",
       "\nt.trn:-1: error: unexpected error: \"negative buffersize in recv\"\n"},
  };
  for (const auto& c : cases) {
    // Both rows with CLOSED use the one port found at the start, where nothing listens.
    std::string body = std::regex_replace(c.script, std::regex("CLOSED"), std::to_string(closed));
    ScriptRun run("load socket\ns = |socket.new|\n" + body);
    EXPECT_EQ(run.finish(), c.out) << body;
  }
}

}  // namespace
}  // namespace tarnel
