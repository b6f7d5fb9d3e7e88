// A signal that cuts a blocking call short: the console's interrupt leaves the member, any other
// signal lets the call go on.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <optional>

#include "socket_fixture.h"

namespace tarnel {
namespace {

using namespace sockettest;

std::atomic<bool> signal_sets_interrupt{false};

void on_signal(int) {
  if (signal_sets_interrupt) interrupt_requested = true;
}

// Installs the handler without SA_RESTART, as a console handler must be for a blocking call to
// see EINTR, and restores the old one.
struct SignalHandler {
  SignalHandler() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, &old);
  }
  ~SignalHandler() {
    sigaction(SIGUSR1, &old, nullptr);
    interrupt_requested = false;
  }
  struct sigaction old {};
};

// Signals the blocked thread now and then until it is done (at most a few seconds), then runs
// `after`.
Peer signal_until(pthread_t target, std::atomic<bool>& done, int signals,
                  std::function<void()> after = {}) {
  return Peer([=, &done] {
    for (int i = 0; i < 100 && !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (i < signals) pthread_kill(target, SIGUSR1);
      if (i == signals && after) after();
    }
  });
}

Token listening_socket(int& port) {
  Token s = new_socket();
  EXPECT_TRUE(call("bind", {s, str("127.0.0.1"), num(0)}).result.ok());
  EXPECT_TRUE(call("listen", {s}).result.ok());
  port = local_port(host_of(s)->fd());
  return s;
}

TEST(SocketInterrupt, ConsoleInterruptEndsAWaitingAccept) {
  SignalHandler handler;
  signal_sets_interrupt = true;
  int port;
  Token s = listening_socket(port);
  std::atomic<bool> done{false};
  bool interrupted = false;
  {
    // Should the interrupt be missed, a peer ends the wait and the test fails instead of hanging.
    Fd client;
    Peer signaller = signal_until(pthread_self(), done, 50, [&] {
      client = peer_socket(AF_INET, SOCK_STREAM);
      peer_connect(client, AF_INET, port);
    });
    try {
      call("accept", {s});
    } catch (const KeyboardInterrupt&) {
      interrupted = true;
    }
    done = true;
  }
  EXPECT_TRUE(interrupted);
}

TEST(SocketInterrupt, OtherSignalsLetAcceptAndRecvWait) {
  SignalHandler handler;
  signal_sets_interrupt = false;
  int port;
  Token s = listening_socket(port);
  std::atomic<bool> done{false};
  Fd client;
  std::optional<Called> acc;
  {
    Peer signaller = signal_until(pthread_self(), done, 5, [&] {
      client = peer_socket(AF_INET, SOCK_STREAM);
      peer_connect(client, AF_INET, port);
    });
    acc.emplace(call("accept", {s}));
    done = true;
  }
  ASSERT_TRUE(acc->result.ok()) << acc->log->details;
  Token conn(TokType::Object, acc->result.value().value.as_table()->table[0].value, at(1));

  done = false;
  std::optional<Called> r;
  {
    Peer signaller =
        signal_until(pthread_self(), done, 5, [&] { ::send(client.fd, "late", 4, MSG_NOSIGNAL); });
    r.emplace(call("recv", {conn, num(16)}));
    done = true;
  }
  ASSERT_TRUE(r->result.ok()) << r->log->details;
  EXPECT_EQ(bytes_of(r->result.value()), "late");
}

}  // namespace
}  // namespace tarnel
