// The socket module table, its constants, socket.new and socket.close.
#include <fcntl.h>
#include <sys/socket.h>

#include "core/display.h"
#include "socket_fixture.h"

namespace tarnel {
namespace {

using namespace sockettest;

// Names come out in the table's own order, so a comparison with this result fixes the order of the
// members as well as their presence. It expects method keys: as_method() is dereferenced for every
// entry without a check.
std::vector<std::string> member_names(const Table& t) {
  std::vector<std::string> names;
  for (const auto& e : t.table) names.push_back(*e.key.as_method()->name);
  return names;
}

TEST(SocketModule, MembersConstantsAndDisplayText) {
  TableRef m = load_socket();
  EXPECT_EQ(display(Value(m)), "<built-in module socket");
  EXPECT_EQ(member_names(*m),
            (std::vector<std::string>{"connect_ex", "connect", "sendto", "sendall", "send", "recv",
                                      "listen", "close", "bind", "accept", "new", "addressFamily",
                                      "socketKind"}));
  // Pairs each function member with the parameter names its definition must carry, in order.
  // addressFamily and socketKind are absent because they are tables, and the loop reads every row
  // through as_builtin().
  const std::vector<std::pair<const char*, std::vector<std::string_view>>> params = {
      {"connect_ex", {"socket", "host", "port"}},
      {"connect", {"socket", "host", "port"}},
      {"sendto", {"socket", "value", "address"}},
      {"sendall", {"socket", "value"}},
      {"send", {"socket", "value"}},
      {"recv", {"socket", "bufsize"}},
      {"listen", {"socket"}},
      {"close", {"socket"}},
      {"bind", {"socket", "host", "port"}},
      {"accept", {"socket"}},
      {"new", {"addressFamily", "socketKind"}},
  };
  for (const auto& [name, args] : params) {
    const auto& fn = *m->getMethod(name)->as_builtin();
    EXPECT_EQ(*fn.name(), name);
    EXPECT_EQ(*fn.module, "socket");
    // Has to stop the test here, since the next line reads through def.
    ASSERT_NE(fn.def, nullptr) << name;
    EXPECT_EQ(fn.def->arg_names, args) << name;
  }

  const Table& families = *m->getMethod("addressFamily")->as_table();
  // Alphabetical order is part of the expectation: INET before INET6, UNSPEC last.
  EXPECT_EQ(member_names(families),
            (std::vector<std::string>{"APPLETALK", "BLUETOOTH", "INET", "INET6", "IPX", "IRDA",
                                      "LINK", "SNA", "UNSPEC"}));
  // A constant prints under the name of its table, so STREAM and DGRAM look the same in this text.
  // The numbers inside them are therefore compared separately below.
  EXPECT_EQ(display(Value(m->getMethod("socketKind")->as_table())),
            "{DGRAM = <object socketKind>, RAW = <object socketKind>, RDM = <object socketKind>, "
            "SEQPACKET = <object socketKind>, STREAM = <object socketKind>}");

  // Expected numbers are taken from the host's own headers, not written out. LINK is the one name
  // that differs from its macro: it must carry AF_PACKET.
  struct Case {
    const char* table;
    const char* name;
    int number;
  } cases[] = {
      {"addressFamily", "APPLETALK", AF_APPLETALK},
      {"addressFamily", "BLUETOOTH", AF_BLUETOOTH},
      {"addressFamily", "INET", AF_INET},
      {"addressFamily", "INET6", AF_INET6},
      {"addressFamily", "IPX", AF_IPX},
      {"addressFamily", "IRDA", AF_IRDA},
      {"addressFamily", "LINK", AF_PACKET},
      {"addressFamily", "SNA", AF_SNA},
      {"addressFamily", "UNSPEC", AF_UNSPEC},
      {"socketKind", "DGRAM", SOCK_DGRAM},
      {"socketKind", "RAW", SOCK_RAW},
      {"socketKind", "RDM", SOCK_RDM},
      {"socketKind", "SEQPACKET", SOCK_SEQPACKET},
      {"socketKind", "STREAM", SOCK_STREAM},
  };
  for (const auto& c : cases) {
    Token t = constant(c.table, c.name);
    EXPECT_EQ(t.value.as_object()->name, c.table) << c.name;
    // The cast gives null when the object holds some other kind of value, and the assertion stops
    // before n is read.
    auto n = std::dynamic_pointer_cast<SocketConstant>(t.value.as_object()->value);
    ASSERT_TRUE(n) << c.name;
    EXPECT_EQ(n->number, c.number) << c.name;
  }
}

// Freshness is checked at three depths: the module table, a nested table and one constant. A new
// outer table wrapped round a shared addressFamily would pass the first comparison and fail the
// second.
TEST(SocketModule, EveryLoadMakesNewTablesAndConstants) {
  TableRef a = load_socket(), b = load_socket();
  EXPECT_NE(a, b);
  EXPECT_NE(a->getMethod("addressFamily")->as_table(), b->getMethod("addressFamily")->as_table());
  EXPECT_NE(a->getMethod("addressFamily")->as_table()->getMethod("INET")->as_object(),
            b->getMethod("addressFamily")->as_table()->getMethod("INET")->as_object());
}

TEST(SocketNew, DefaultBranchMakesAnIpv4StreamAtTheCallPosition) {
  // Missing arguments arrive as 0; 0.0 equals 0 as well.
  const std::vector<std::vector<Token>> defaults = {
      {}, {num(0)}, {num(0), num(0)}, {dec(0.0)}, {dec(-0.0), num(0)}};
  for (const auto& args : defaults) {
    Called c = call("new", args);
    ASSERT_TRUE(c.result.ok()) << c.log->details;
    const Token& t = c.result.value();
    EXPECT_EQ(t.type, TokType::Object);
    EXPECT_EQ(t.value.as_object()->name, "socket");
    // With default arguments the result stands at the position of the call, even when zeros were
    // passed as tokens of their own.
    EXPECT_EQ(t.pos, c.pos);
    auto s = host_of(t);
    // Both start at 0, which is neither AF_INET nor SOCK_STREAM, so a getsockopt that fails cannot
    // pass for the right answer. len still holds the size of an int for the second query.
    int domain = 0, type = 0;
    socklen_t len = sizeof domain;
    getsockopt(s->fd(), SOL_SOCKET, SO_DOMAIN, &domain, &len);
    getsockopt(s->fd(), SOL_SOCKET, SO_TYPE, &type, &len);
    EXPECT_EQ(domain, AF_INET);
    EXPECT_EQ(type, SOCK_STREAM);
  }
}

TEST(SocketNew, ExplicitFamilyAndKindAtTheFirstArgument) {
  if (!has_ipv6_loopback()) GTEST_SKIP() << "no IPv6 on this host";
  // Family and kind get different positions, 3 and 4, so the check on the result's position tells
  // which of them it was taken from.
  Token family = constant("addressFamily", "INET6", 3);
  Called c = call("new", {family, constant("socketKind", "DGRAM", 4)});
  ASSERT_TRUE(c.result.ok()) << c.log->details;
  EXPECT_EQ(c.result.value().pos, family.pos);
  int domain = 0, type = 0;
  socklen_t len = sizeof domain;
  auto s = host_of(c.result.value());
  getsockopt(s->fd(), SOL_SOCKET, SO_DOMAIN, &domain, &len);
  getsockopt(s->fd(), SOL_SOCKET, SO_TYPE, &type, &len);
  EXPECT_EQ(domain, AF_INET6);
  EXPECT_EQ(type, SOCK_DGRAM);
}

TEST(SocketNew, FamilyTheHostCannotMakeIsAHostFailure) {
  // UNSPEC is 0 inside its object, but the object is no 0: the explicit branch asks the host.
  try {
    // The refusal must arrive as a thrown HostFailure and not as a failed result with a log entry,
    // which is why the return value is ignored and reaching the next line is an error.
    call("new", {constant("addressFamily", "UNSPEC"), constant("socketKind", "STREAM")});
    FAIL() << "no host failure";
  } catch (const HostFailure& f) {
    EXPECT_EQ(std::string(f.what()), std::strerror(EAFNOSUPPORT));
  }
}

TEST(SocketClose, ClosesOnceAndNeverTouchesAReusedDescriptor) {
  Token s = new_socket();
  // The number has to be saved before the close, because fd() gives -1 afterwards.
  const int old_fd = host_of(s)->fd();
  Called c = call("close", {s, num(5)});  // the extra argument is dropped
  ASSERT_TRUE(c.result.ok());
  EXPECT_TRUE(values_equal(c.result.value().value, Value(0)));
  EXPECT_EQ(c.result.value().pos, s.pos);
  EXPECT_EQ(host_of(s)->fd(), -1);

  // The process hands the number out again; the closed object must leave it alone.
  Fd reused(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // POSIX hands out the lowest free descriptor, so the new socket should get the number just
  // released. If it did not, the checks below would prove nothing, hence the assertion.
  ASSERT_EQ(reused.fd, old_fd);
  // A second close still succeeds, but must not pass the old number to the host: that would close
  // reused.
  EXPECT_TRUE(call("close", {s}).result.ok());
  Called listen = call("listen", {s});
  ASSERT_FALSE(listen.result.ok());
  EXPECT_EQ(listen.log->details, std::strerror(EBADF));
  EXPECT_EQ(listen.log->pos, listen.pos);
  EXPECT_EQ(fcntl(reused.fd, F_GETFD), FD_CLOEXEC);  // still open
  // Starts at 1 so that a failed query shows up. SO_ACCEPTCONN reads 1 on a listening socket, so 0
  // means the listen on the closed object did not reach the reused descriptor.
  int accepting = 1;
  socklen_t len = sizeof accepting;
  getsockopt(reused.fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &len);
  EXPECT_EQ(accepting, 0);
}

// Even rounds close explicitly and odd rounds rely on the token going out of scope, 5000 each. A
// leak on either path leaves the final count higher, or exhausts the process's descriptors before
// the loop ends.
TEST(SocketClose, TenThousandSocketsLeakNoDescriptor) {
  const int before = open_descriptors();
  for (int i = 0; i < 10000; ++i) {
    Token s = new_socket();
    if (i % 2 == 0) {
      ASSERT_TRUE(call("close", {s}).result.ok());
    }
    // The other half is released when its object goes.
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace tarnel
