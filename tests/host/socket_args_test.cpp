// Argument errors of every socket member: exact message, at the first argument's position (the
// call position when there is none), before anything reaches the host.
#include "socket_fixture.h"

namespace tarnel {
namespace {

using namespace sockettest;

// Each case is one call that must fail on its arguments. Where several arguments are wrong, the
// message names the first: send with bytes and a string complains about argument #1 only. A
// missing argument gets the same text as one of a wrong plain type, so bind with the socket alone
// and bind with 8080 as host expect the same message.
TEST(SocketArguments, EveryMemberReportsItsMessageAtTheFirstArgument) {
  // Arguments after the first stand on later lines: the error must still be at line 1.
  Token s = moved(new_socket(), 1);
  Token b = bytes("data");
  Token inet = constant("addressFamily", "INET");
  Token stream = constant("socketKind", "STREAM");
  // The "(got ...)" ending is expected where an object of another kind stands in for a required
  // object. Argument #2 of new is the exception: an addressFamily there gets the plain message.
  // Whole-valued decimals such as 8080.0 and 4.0 are still refused as integers. The wording
  // differs by member and is compared exactly: bind and connect say "a integer", while recv says
  // "a int" and gives no argument number.
  struct Case {
    const char* member;
    std::vector<Token> args;
    const char* message;
  } cases[] = {
      {"new",
       {num(0), moved(stream, 2)},
       "operand type for new argument #1 must be a <object addressFamily>"},
      {"new",
       {str("INET"), num(0, 2)},
       "operand type for new argument #1 must be a <object addressFamily>"},
      {"new",
       {stream, moved(stream, 2)},
       "operand type for new argument #1 must be a <object addressFamily> (got <object "
       "socketKind>)"},
      {"new", {inet}, "operand type for new argument #2 must be a <object socketKind>"},
      {"new",
       {inet, moved(inet, 2)},
       "operand type for new argument #2 must be a <object socketKind>"},
      {"new",
       {inet, str("STREAM", 2)},
       "operand type for new argument #2 must be a <object socketKind>"},

      {"close", {}, "operand type for close argument must be a <object socket>"},
      {"close",
       {b},
       "operand type for close argument must be a <object socket> (got <object bytes>)"},

      {"bind", {num(5)}, "operand type for bind argument #1 must be a <object socket>"},
      {"bind",
       {b},
       "operand type for bind argument #1 must be a <object socket> (got <object bytes>)"},
      {"bind", {s, num(8080, 2)}, "operand type for bind argument #2 must be a string"},
      {"bind", {s}, "operand type for bind argument #2 must be a string"},
      {"bind",
       {s, str("localhost", 2), str("8080", 3)},
       "operand type for bind argument #3 must be a number"},
      {"bind",
       {s, str("localhost", 2), dec(8080.0, 3)},
       "operand type for bind argument #3 must be a integer"},

      {"listen", {}, "operand type for listen argument must be a <object socket>"},
      {"listen",
       {inet},
       "operand type for listen argument must be a <object socket> (got <object addressFamily>)"},

      {"accept", {str("s")}, "operand type for accept argument #1 must be a <object socket>"},
      {"accept",
       {b},
       "operand type for accept argument #1 must be a <object socket> (got <object bytes>)"},

      {"connect", {}, "operand type for connect argument #1 must be a <object socket>"},
      {"connect",
       {b},
       "operand type for connect argument #1 must be a <object socket> (got <object bytes>)"},
      {"connect", {s, num(1, 2)}, "operand type for connect argument #2 must be a string"},
      {"connect",
       {s, str("127.0.0.1", 2), str("80", 3)},
       "operand type for connect argument #3 must be a number"},
      {"connect",
       {s, str("127.0.0.1", 2), dec(80.0, 3)},
       "operand type for connect argument #3 must be a integer"},

      {"connect_ex", {}, "operand type for connect_ex argument #1 must be a <object socket>"},
      {"connect_ex",
       {stream},
       "operand type for connect_ex argument #1 must be a <object socket> (got <object "
       "socketKind>)"},
      {"connect_ex", {s, b}, "operand type for connect_ex argument #2 must be a string"},
      {"connect_ex",
       {s, str("127.0.0.1", 2), str("80", 3)},
       "operand type for connect_ex argument #3 must be a number"},
      {"connect_ex",
       {s, str("127.0.0.1", 2), dec(80.5, 3)},
       "operand type for connect_ex argument #3 must be a integer"},

      {"sendto", {}, "operand type for sendto argument #1 must be a <object socket>"},
      {"sendto",
       {s, str("text", 2)},
       "operand type for sendto argument #2 must be a <object bytes>"},
      {"sendto",
       {s, moved(s, 2)},
       "operand type for sendto argument #2 must be a <object bytes> (got <object socket>)"},
      {"sendto",
       {s, moved(b, 2), num(5, 3)},
       "operand type for sendto argument #3 must be a string"},
      {"sendto", {s, moved(b, 2)}, "operand type for sendto argument #3 must be a string"},

      {"send", {}, "operand type for send argument #1 must be a <object socket>"},
      {"send", {s}, "operand type for send argument #2 must be a <object bytes>"},
      {"send", {s, str("text", 2)}, "operand type for send argument #2 must be a <object bytes>"},
      {"send",
       {s, moved(s, 2)},
       "operand type for send argument #2 must be a <object bytes> (got <object socket>)"},
      {"send",
       {b, str("text", 2)},
       "operand type for send argument #1 must be a <object socket> (got <object bytes>)"},

      {"sendall", {num(0)}, "operand type for sendall argument #1 must be a <object socket>"},
      {"sendall", {s, num(0, 2)}, "operand type for sendall argument #2 must be a <object bytes>"},
      {"sendall",
       {s, moved(inet, 2)},
       "operand type for sendall argument #2 must be a <object bytes> (got <object "
       "addressFamily>)"},

      {"recv", {}, "operand type for recv argument must be a <object socket>"},
      {"recv",
       {b},
       "operand type for recv argument must be a <object socket> (got <object bytes>)"},
      {"recv", {s, str("1024", 2)}, "operand type for recv argument must be a number"},
      {"recv", {s, dec(2.5, 2)}, "operand type for recv argument must be a int"},
      {"recv", {s, dec(4.0, 2)}, "operand type for recv argument must be a int"},
  };
  for (auto& c : cases) {
    const bool no_args = c.args.empty();
    // The arguments are passed by value, so c.args still holds its tokens for the position check
    // below.
    Called r = call(c.member, c.args);
    ASSERT_FALSE(r.result.ok()) << c.member << ": " << c.message;
    EXPECT_EQ(r.log->details, c.message);
    EXPECT_TRUE(r.log->iserror);
    EXPECT_EQ(r.log->pos, no_args ? r.pos : c.args[0].pos) << c.message;
    EXPECT_EQ(r.log->pos->ln, no_args ? kCallLine : 1) << c.message;
  }
  // None of them reached the socket: it is still unbound and not listening.
  EXPECT_EQ(local_port(host_of(s)->fd()), 0);
  // Starts at 1 so that a getsockopt that fails and writes nothing also fails the test.
  int accepting = 1;
  socklen_t len = sizeof accepting;
  getsockopt(host_of(s)->fd(), SOL_SOCKET, SO_ACCEPTCONN, &accepting, &len);
  EXPECT_EQ(accepting, 0);
}

TEST(SocketArguments, ErrorLineNamesTheMember) {
  Token s = moved(new_socket(), 1);
  Called r = call("bind", {s, num(8080, 2)});
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.log->as_string(),
            "test.trn:1:bind: error: operand type for bind argument #2 must be a string");
}

}  // namespace
}  // namespace tarnel
