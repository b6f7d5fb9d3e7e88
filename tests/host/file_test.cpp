/*
 * Runs the file module's members against real files in a scratch directory and tells three
 * outcomes apart: an argument error recorded in the log, a plain result value, and a HostFailure
 * with the host's message. Tests mostly prepare files with put and inspect the disk with slurp and
 * exists instead of the module's own members, so that a member does not confirm itself. Conditions
 * that need fewer privileges or a size limit are set up in a forked child, which reports back
 * through its exit status.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "support/call.h"
#include "support/scratch.h"

namespace tarnel {
namespace {

using test::call;
using test::Called;
using test::host_failure_of;
using test::int_of;
using test::kCallLine;
using test::num;
using test::ScratchDir;
using test::str;
using test::tab;

// A file that cannot be opened also gives an empty text, so a test that must tell missing from
// empty needs exists as well.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the next call looks at the file. Earlier content is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing while its target does not.
  return ::lstat(path.c_str(), &st) == 0;
}

// Runs f in a child process without root's privileges (CI runs as root, which reads and
// writes everything), and gives f's result; nullopt when privileges cannot be dropped here.
std::optional<int> in_unprivileged_child(const std::function<int()>& f) {
  pid_t pid = ::fork();
  // The child leaves through _exit and never returns into the test, where the fixture's cleanup
  // would delete the directory that the parent still checks.
  if (pid == 0) {
    // The group goes first, since a process that has given up root may no longer change it. Status
    // 77 is reserved for this case, so f must not return it, and its result must fit an exit
    // status (0 to 255).
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    ::_exit(f());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which fails the callers' comparison with 0 instead of
  // passing as a skip.
  if (!WIFEXITED(status)) return -1;
  if (WEXITSTATUS(status) == 77) return std::nullopt;
  return WEXITSTATUS(status);
}

// 0 when file.member(args...) raises a HostFailure whose message holds `want`; 1 when it raises
// none; 2 otherwise.
int failure_code(std::string_view member, std::vector<Token> args, const std::string& want) {
  // The outcome is returned as a number because a failed expectation inside a forked child would
  // not reach the parent's test result.
  std::string got = host_failure_of([&] { (void)call("file", member, args); });
  if (got == "(none)") return 1;
  return got.find(want) != std::string::npos ? 0 : 2;
}

class FileModule : public ::testing::Test {
 protected:
  // A call that must succeed, with nothing recorded in its log.
  Token ok(std::string_view name, std::vector<Token> args) {
    Called c = test::ok("file", name, std::move(args));
    EXPECT_FALSE(c.log->iserror) << name << ": " << c.message();
    return c.token();
  }
  std::string failure(std::string_view name, std::vector<Token> args) {
    return test::failure_of("file", name, std::move(args));
  }

  // googletest builds a new fixture for each test, so no test sees another's files.
  ScratchDir dir;
};

TEST_F(FileModule, ArgumentErrorsAreReportedAtTheFirstArgument) {
  const std::string path = dir / "kept.txt";
  put(path, "kept");
  // These texts say "read" for readlines, new, write and append too; only isexist names itself.
  const char* one = "operand type for read argument must be a string";
  const char* first = "operand type for read argument #1 must be a string";
  const char* second = "operand type for read argument #2 must be a string";
  struct Case {
    const char* member;
    std::vector<Token> args;
    const char* message;
    long line;  // kCallLine: the call position, where a missing argument is filled in
  } cases[] = {
      {"isexist", {num(5, 2)}, "operand type for isexist argument must be a string", 2},
      {"isexist", {}, "operand type for isexist argument must be a string", kCallLine},
      {"read", {tab(make_table(), 2)}, one, 2},
      {"read", {}, one, kCallLine},
      {"readlines", {num(0, 2)}, one, 2},
      {"new", {num(1, 2)}, one, 2},
      {"write", {num(1, 2), str("x", 3)}, first, 2},
      {"write", {num(1, 2), num(1, 3)}, first, 2},
      {"write", {str(path, 2), num(7, 3)}, second, 2},
      {"write", {str(path, 2)}, second, 2},
      {"write", {}, first, kCallLine},
      {"append", {tab(make_table(), 2), str("x", 3)}, first, 2},
      {"append", {str(path, 2), tab(make_table(), 3)}, second, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " / " + c.message);
    Called r = call("file", c.member, c.args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.result.error(), r.log);
    EXPECT_EQ(r.message(), c.message);
    EXPECT_EQ(r.log->pos, c.line == kCallLine ? r.pos : c.args[0].pos);
    EXPECT_EQ(r.line(), c.line);
  }
  // Two of the write cases and one append case name this file with an unusable second argument; it
  // must be refused before the file is opened and emptied.
  EXPECT_EQ(slurp(path), "kept");
}

TEST_F(FileModule, ReadingTurnsEveryLineEndIntoALineFeed) {
  // A carriage return directly followed by a line feed is one line end; either of them alone is
  // one too. So "\r\r\n\n" holds three, and "\n\r" holds two. A final line end starts no further
  // entry: "a\nb\n" gives two lines, and an empty file gives none.
  struct Case {
    const char* raw;
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb", "a\nb", {"a\n", "b"}},
      {"a\rb\r", "a\nb\n", {"a\n", "b\n"}},
      {"a\nb\n", "a\nb\n", {"a\n", "b\n"}},
      {"\r\r\n\n", "\n\n\n", {"\n", "\n", "\n"}},
      {"x\n\ry", "x\n\ny", {"x\n", "\n", "y"}},
      {"no end", "no end", {"no end"}},
      {"", "", {}},
      {"h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x98\x80\r\n",
       "h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x98\x80\n",
       {"h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x98\x80\n"}},
  };
  const std::string path = dir / "lines.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.raw)));
    put(path, c.raw);
    Token text = ok("read", {str(path, 2)});
    EXPECT_EQ(text.type, TokType::Str);
    EXPECT_EQ(text.text(), c.text);
    EXPECT_EQ(text.pos->ln, 2);

    Token lines = ok("readlines", {str(path, 3)});
    ASSERT_EQ(lines.type, TokType::Table);
    EXPECT_EQ(lines.pos->ln, 3);
    const auto& entries = lines.value.as_table()->table;
    ASSERT_EQ(entries.size(), c.lines.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      // Keys count up from 0 in file order.
      EXPECT_EQ(entries[i].key.as_int().small(), int64_t(i));
      EXPECT_EQ(entries[i].value.as_str(), c.lines[i]);
    }
  }
}

TEST_F(FileModule, AMissingFileReadsAsZeroWithNothingRecorded) {
  put(dir / "plain", "x");
  // An empty path counts as missing too, and so does a path whose directories do not exist.
  for (const std::string& path : {dir / "missing.txt", dir / "no/such/dir.txt", std::string()}) {
    SCOPED_TRACE(path);
    for (const char* member : {"read", "readlines"}) {
      // The second argument is surplus and must change nothing; the answer still sits at the first
      // argument's line.
      Token r = ok(member, {str(path, 2), num(9, 3)});
      EXPECT_EQ(int_of(r), 0);
      EXPECT_EQ(r.pos->ln, 2);
    }
  }
}

TEST_F(FileModule, ReadFailuresOtherThanAMissingFileAreHostFailures) {
  put(dir / "plain", "x");
  put(dir / "latin1.txt", "caf\xe9\n");
  put(dir / "surrogate.txt", "\xed\xa0\x80");
  // The NUL is added as a counted string, because a plain literal would end at it. Offsets count
  // bytes from 0: "caf" fills 0 to 2, so the bad byte is at 3.
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {dir.path(), "Is a directory"},
      {dir / "plain/below", "Not a directory"},
      {dir / "latin1.txt", "not valid UTF-8 (byte 0xe9 at offset 3)"},
      {dir / "surrogate.txt", "not valid UTF-8"},
      {dir / "plain" + std::string(1, '\0') + "x", "NUL character"},
  };
  for (const auto& c : cases) {
    for (const char* member : {"read", "readlines"}) {
      SCOPED_TRACE(std::string(member) + " " + c.path);
      EXPECT_TRUE(test::holds(failure(member, {str(c.path)}), c.message));
    }
  }
}

TEST_F(FileModule, AFileWithoutReadPermissionIsAHostFailure) {
  const std::string path = dir / "secret.txt";
  put(path, "secret");
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(path.c_str(), 0200);
  // The directory has been opened to other users by now, so the refusal comes from the file's own
  // mode, which allows writing only, and not from a directory the child cannot enter.
  std::optional<int> code = in_unprivileged_child([&] {
    return failure_code("read", {str(path)}, "cannot open '" + path + "': Permission denied");
  });
  if (!code) GTEST_SKIP() << "root privileges cannot be dropped here, so every file is readable";
  EXPECT_EQ(*code, 0);
}

TEST_F(FileModule, IsexistTellsRegularFilesOnly) {
  put(dir / "plain", "x");
  ::symlink((dir / "plain").c_str(), (dir / "link").c_str());
  ::symlink((dir / "gone").c_str(), (dir / "dangling").c_str());
  // Links are followed: one to a regular file counts, a dangling one does not. Directories and
  // impossible paths give 0 and not a failure, unlike in read.
  struct Case {
    std::string path;
    int64_t want;
  } cases[] = {
      {dir / "plain", 1},
      {dir / "link", 1},
      {dir / "dangling", 0},
      {dir.path(), 0},
      {dir / "missing", 0},
      {"", 0},
      {dir / "plain/below", 0},
      // Cut at the NUL this would name an existing file.
      {dir / "plain" + std::string(1, '\0') + "junk", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Called r = test::ok("file", "isexist", {str(c.path, 2)});
    EXPECT_EQ(int_of(r.token()), c.want);
    // isexist answers at the call's position, whereas read, new and write answer at their first
    // argument's.
    EXPECT_EQ(r.token().pos, r.pos);
  }
}

TEST_F(FileModule, NewCreatesAnEmptyFileAndRefusesAnythingThere) {
  const std::string path = dir / "fresh.txt";
  Token r = ok("new", {str(path, 2)});
  EXPECT_EQ(int_of(r), 0);
  EXPECT_EQ(r.pos->ln, 2);
  EXPECT_TRUE(exists(path));
  EXPECT_EQ(slurp(path), "");

  // Gives the file content first, so that a second new which emptied it would show.
  put(path, "content");
  EXPECT_TRUE(test::holds(failure("new", {str(path)}), "File exists"));
  EXPECT_EQ(slurp(path), "content");
  EXPECT_TRUE(test::holds(failure("new", {str(dir.path())}), "File exists"));
  ::symlink((dir / "gone").c_str(), (dir / "dangling").c_str());
  EXPECT_TRUE(test::holds(failure("new", {str(dir / "dangling")}), "File exists"));
  // Creating through the dangling link would have made its target, so the target must still be
  // absent.
  EXPECT_FALSE(exists(dir / "gone"));

  // Unlike the other members, new lets a missing directory through as a failure.
  EXPECT_TRUE(test::holds(failure("new", {str(dir / "no/such.txt")}), "No such file or directory"));
  EXPECT_TRUE(test::holds(failure("new", {str("")}), "No such file or directory"));
  const std::string cut = dir / "cut";
  EXPECT_TRUE(
      test::holds(failure("new", {str(cut + std::string(1, '\0') + "x")}), "NUL character"));
  // A path cut at its NUL would have created this file.
  EXPECT_FALSE(exists(cut));
}

TEST_F(FileModule, WriteReplacesAndAppendExtends) {
  const std::string path = dir / "out.txt";
  Token r = ok("write", {str(path, 2), str("one\ntwo\n", 3)});
  // Success is 1 here, while new gives 0 for success. For write and append, 0 means that the
  // path's directory is missing.
  EXPECT_EQ(int_of(r), 1);
  EXPECT_EQ(r.pos->ln, 2);
  EXPECT_EQ(slurp(path), "one\ntwo\n");

  // Shorter than the text before it, so any leftover of the old content would show.
  EXPECT_EQ(int_of(ok("write", {str(path), str("h\xc3\xa9")})), 1);
  EXPECT_EQ(slurp(path), "h\xc3\xa9");
  EXPECT_EQ(int_of(ok("append", {str(path), str("\nmore")})), 1);
  EXPECT_EQ(int_of(ok("append", {str(path), str("\nlast")})), 1);
  EXPECT_EQ(slurp(path), "h\xc3\xa9\nmore\nlast");
  EXPECT_EQ(ok("read", {str(path)}).text(), "h\xc3\xa9\nmore\nlast");

  // An empty text is still a real write: it empties the file and reports 1.
  EXPECT_EQ(int_of(ok("write", {str(path), str("")})), 1);
  EXPECT_EQ(slurp(path), "");

  const std::string fresh = dir / "appended.txt";
  EXPECT_EQ(int_of(ok("append", {str(fresh), str("new")})), 1);
  EXPECT_EQ(slurp(fresh), "new");
}

TEST_F(FileModule, WritingIntoAMissingDirectoryGivesZeroAndCreatesNothing) {
  for (const char* member : {"write", "append"}) {
    SCOPED_TRACE(member);
    Token r = ok(member, {str(dir / "no/such.txt", 2), str("x", 3)});
    EXPECT_EQ(int_of(r), 0);
    EXPECT_EQ(r.pos->ln, 2);
    EXPECT_FALSE(exists(dir / "no"));
    EXPECT_EQ(int_of(ok(member, {str(""), str("x")})), 0);
  }
}

TEST_F(FileModule, WriteFailuresAreNeverSuccessesAndTouchNothing) {
  const std::string path = dir / "kept.txt";
  const std::string cut = dir / "cut";
  for (const char* member : {"write", "append"}) {
    SCOPED_TRACE(member);
    // Restored for each member, so that append starts from the same content as write.
    put(path, "kept");
    // A text that cannot be encoded is refused before the file is opened (and emptied).
    EXPECT_TRUE(test::holds(failure(member, {str(path), str("ok \xff")}), "not valid UTF-8"));
    EXPECT_EQ(slurp(path), "kept");
    EXPECT_TRUE(test::holds(failure(member, {str(dir.path()), str("x")}), "Is a directory"));
    EXPECT_TRUE(test::holds(failure(member, {str(cut + std::string(1, '\0') + "x"), str("x")}),
                            "NUL character"));
    EXPECT_FALSE(exists(cut));
    // The device takes the open but no byte of the write.
    EXPECT_TRUE(test::holds(failure(member, {str("/dev/full"), str("data")}),
                            "cannot write '/dev/full': No space left on device"));
  }
}

// A FIFO whose reader goes away mid-write: the write fails (EPIPE) instead of the process
// dying of SIGPIPE without a report.
TEST_F(FileModule, AReaderThatGoesAwayIsAHostFailureNotASignal) {
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const char* member : {"write", "append"}) {
    SCOPED_TRACE(member);
    // Opened first, so that the member's open finds a reader and does not wait.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets this open return although no writer exists yet; a waiting open would block
    // here before the member is ever called.
    ASSERT_GE(reader, 0);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    // Once the pipe is full the writer waits; only then does the reader leave.
    std::thread leaver([&] {
      int queued = 0;
      // FIONREAD gives the number of unread bytes, so the loop ends once the pipe is full. The
      // limit of 6000 rounds of 10 ms, about a minute, makes the reader leave in any case, so a
      // waiting writer is released.
      for (int i = 0; i < 6000 && queued < capacity; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::ioctl(reader, FIONREAD, &queued);
      }
      ::close(reader);
    });
    // Four times what the pipe holds and nobody reads any of it, so the write cannot finish before
    // the reader leaves.
    const std::string text(size_t(capacity) * 4, 'x');
    const std::string got = failure(member, {str(fifo), str(text)});
    // Joined before the check and before the next round opens its own reader; destroying a thread
    // that is still joinable would end the process.
    leaver.join();
    EXPECT_TRUE(test::holds(got, "Broken pipe")) << got;
  }
  // The thread's mask is as it was: the signal is not left blocked.
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  // With a null set, pthread_sigmask changes nothing and only reports the current mask.
  EXPECT_FALSE(sigismember(&mask, SIGPIPE));
}

TEST_F(FileModule, AFailedWriteLeavesNoHalfWrittenFile) {
  const std::string appended = dir / "appended.txt";
  const std::string replaced = dir / "replaced.txt";
  put(appended, "start");
  put(replaced, "old content");
  const std::string big(100, 'x');
  // The size limit and the ignored signal belong to the child alone, so the rest of the test run
  // keeps its normal settings.
  pid_t pid = ::fork();
  if (pid == 0) {
    // Past 10 bytes the host refuses the rest of a write, after taking its first bytes.
    ::signal(SIGXFSZ, SIG_IGN);
    // With "start" already there, 5 of the 100 appended bytes fit before the limit; the replaced
    // file can take 10. Ignoring SIGXFSZ above turns the excess into a "File too large" error
    // instead of ending the child.
    struct rlimit limit = {10, 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Both codes travel in one exit status: 12 would mean that append raised nothing and write
    // raised another message.
    int a = failure_code("append", {str(appended), str(big)}, "File too large");
    int w = failure_code("write", {str(replaced), str(big)}, "File too large");
    ::_exit(a * 10 + w);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The bytes that did fit are taken back, leaving the content from before the call.
  EXPECT_EQ(slurp(appended), "start");
  // The old content is gone, as write empties the file first, but no part of the new text stays.
  EXPECT_EQ(slurp(replaced), "");
}

TEST_F(FileModule, WritingAReadOnlyFileIsAHostFailure) {
  const std::string path = dir / "readonly.txt";
  put(path, "kept");
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(path.c_str(), 0444);
  std::optional<int> code = in_unprivileged_child([&] {
    int w = failure_code("write", {str(path), str("x")},
                         "cannot open '" + path + "': Permission denied");
    int a = failure_code("append", {str(path), str("x")}, "Permission denied");
    // The largest possible value is 22, so it cannot be mistaken for the reserved 77.
    return w * 10 + a;
  });
  if (!code) GTEST_SKIP() << "root privileges cannot be dropped here, so every file is writable";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(slurp(path), "kept");
}

TEST_F(FileModule, OnlyValidUtf8IsReadWhateverTheLocale) {
  // A failure names the first byte of the bad sequence, not the byte where decoding stops: in
  // "\xe2\x28\xa1" the second byte is the wrong one, yet 0xe2 at offset 0 is reported. The text
  // "bom kept" is a separate literal because its b is a hex digit and would join the escape before
  // it.
  struct Case {
    std::string bytes;
    std::string failure;  // empty: read as it is
  } cases[] = {
      {"\xc3\xa9\xe2\x9c\x93\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", ""},
      {std::string("nul\0inside", 10), ""},
      {"\xef\xbb\xbf"
       "bom kept",
       ""},
      {"ab\x80", "(byte 0x80 at offset 2)"},            // lone continuation byte
      {"a\xc0\x80", "(byte 0xc0 at offset 1)"},         // overlong NUL
      {"\xe0\x80\xaf", "(byte 0xe0 at offset 0)"},      // overlong slash
      {"x\xed\xa0\x80", "(byte 0xed at offset 1)"},     // surrogate
      {"\xf4\x90\x80\x80", "(byte 0xf4 at offset 0)"},  // above U+10FFFF
      {"ok\xe2\x9c", "(byte 0xe2 at offset 2)"},        // cut short at the end
      {"\xe2\x28\xa1", "(byte 0xe2 at offset 0)"},      // bad continuation
      {"\xff", "(byte 0xff at offset 0)"},
  };
  const std::string path = dir / "bytes.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    put(path, c.bytes);
    if (c.failure.empty()) {
      // No valid case holds a carriage return, so line-end conversion leaves the bytes as they
      // were and they can be compared directly.
      EXPECT_EQ(ok("read", {str(path)}).text(), c.bytes);
    } else {
      EXPECT_TRUE(test::holds(failure("read", {str(path)}),
                              "cannot read '" + path + "': not valid UTF-8 " + c.failure));
    }
  }
}

}  // namespace
}  // namespace tarnel
