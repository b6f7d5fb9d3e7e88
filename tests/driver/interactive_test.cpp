// The interactive mode as a person meets it, on a pseudo-terminal.
#include <gtest/gtest.h>

#include "support/process.h"

namespace tarnel::test {
namespace {

TEST(Interactive, BannerPromptAndBindingsThatLastFromLineToLine) {
  Pty tty({});
  ASSERT_TRUE(tty.started());
  ASSERT_TRUE(tty.expect("~ Tarnel ~\r\n$: "));
  tty.send("x = 5\n");
  ASSERT_TRUE(tty.expect("$: "));
  tty.send("\n");  // an empty line prints nothing
  ASSERT_TRUE(tty.expect("\r\n$: "));
  tty.send("func twice n $( give n * 2 ); print |twice x|\n");
  ASSERT_TRUE(tty.expect("10\r\n$: "));
  tty.send("print x + 1\n");
  EXPECT_TRUE(tty.expect("6\r\n$: "));
}

TEST(Interactive, AnErrorLineThenTheNextPrompt) {
  Pty tty({});
  ASSERT_TRUE(tty.expect("$: "));
  tty.send("y = 7; error 'boom'; y = 8\n");
  ASSERT_TRUE(tty.expect("<stdin>:1:error: error: boom\r\n$: "));
  // The statement after the error did not run; the one before it did.
  tty.send("print y\n");
  EXPECT_TRUE(tty.expect("7\r\n$: "));
}

TEST(Interactive, CtrlCAtThePromptReportsAndPromptsAgain) {
  Pty tty({});
  ASSERT_TRUE(tty.expect("$: "));
  tty.send("kept = 'yes'\n");
  ASSERT_TRUE(tty.expect("$: "));
  tty.send("\x03");
  ASSERT_TRUE(tty.expect("\r\n<stdin>:1: error: keyboard interrupt\r\n$: "));
  tty.send("print kept\n");
  EXPECT_TRUE(tty.expect("yes\r\n$: "));
}

TEST(Interactive, CtrlCEndsAnEndlessLoopAndKeepsWhatItDid) {
  Pty tty({});
  ASSERT_TRUE(tty.expect("$: "));
  // "go" shows once the loop has run a while, so the interrupt meets it running.
  tty.send("loop $( n += 1; if n == 1000 $( print 'go' ) )\n");
  ASSERT_TRUE(tty.expect("go\r\n"));
  tty.send("\x03");
  ASSERT_TRUE(tty.expect("\r\n<stdin>:1: error: keyboard interrupt\r\n$: "));
  tty.send("print n >= 1000\n");
  EXPECT_TRUE(tty.expect("1\r\n$: "));
}

TEST(Interactive, CtrlCEndsAnEmptyEndlessLoopAndARecursion) {
  Pty tty({});
  ASSERT_TRUE(tty.expect("$: "));
  tty.send("print 'go'; loop $( )\n");
  ASSERT_TRUE(tty.expect("go\r\n"));
  tty.send("\x03");
  ASSERT_TRUE(tty.expect("keyboard interrupt\r\n$: "));
  // Every call goes through a loop of its own: the interrupt reaches the innermost one.
  tty.send("func f $( loop $( ) ); print 'again'; f\n");
  ASSERT_TRUE(tty.expect("again\r\n"));
  tty.send("\x03");
  EXPECT_TRUE(tty.expect("\r\n<stdin>:1: error: keyboard interrupt\r\n$: "));
}

TEST(Interactive, CtrlCWhileInputWaits) {
  Pty tty({});
  ASSERT_TRUE(tty.expect("$: "));
  // The terminal echoes the line first; the prompt that input writes comes after it.
  tty.send("name = |input 'name? '|\n");
  ASSERT_TRUE(tty.expect("'name? '|\r\nname? "));
  tty.send("\x03");
  ASSERT_TRUE(tty.expect("\r\n<stdin>:1: error: keyboard interrupt\r\n$: "));
  tty.send("name = |input 'name? '|; print 'hi ' + name\n");
  ASSERT_TRUE(tty.expect("name\r\nname? "));
  tty.send("Ada\n");
  EXPECT_TRUE(tty.expect("hi Ada\r\n$: "));
}

TEST(Interactive, EndOfInputEndsWithStatusZeroAndNoMoreReports) {
  Pty tty({});
  ASSERT_TRUE(tty.expect("$: "));
  tty.send("print 1\n");
  ASSERT_TRUE(tty.expect("1\r\n$: "));
  tty.send("\x04");
  EXPECT_EQ(tty.wait(), 0);
  EXPECT_EQ(tty.rest(), "\r\n");
}

TEST(Interactive, ExitEndsTheSessionAtOnce) {
  Pty tty({});
  ASSERT_TRUE(tty.expect("$: "));
  tty.send("print 'bye'; exit; print 'never'\n");
  ASSERT_TRUE(tty.expect("bye\r\n"));
  EXPECT_EQ(tty.wait(), 0);
  EXPECT_EQ(tty.rest(), "");
}

// Without a terminal: standard input is read line by line all the same.
TEST(Interactive, PipedLinesAndALastLineWithoutLineEnd) {
  struct Case {
    const char* input;
    const char* out;
  } cases[] = {
      {"", "~ Tarnel ~\n$: \n"},
      {"print 1\nprint 2", "~ Tarnel ~\n$: 1\n$: 2\n$: \n"},
      {"print 1\r\nprint 2\r\n", "~ Tarnel ~\n$: 1\n$: 2\n$: \n"},
      {"a = 3\n\nprint a\n", "~ Tarnel ~\n$: $: $: 3\n$: \n"},
      // input reads from the same standard input as the prompt.
      {"x = |input '? '|\nlate\nprint x\n", "~ Tarnel ~\n$: ? $: late\n$: \n"},
      {"print |input|\n",
       "~ Tarnel ~\n$: 0\n<stdin>:1: error: unexpected error: "
       "\"end of standard input while reading a line\"\n$: \n"},
      // A line that is no UTF-8 is reported, and the next line runs.
      {"print 1\n\xff\nprint 2\n",
       "~ Tarnel ~\n$: 1\n$: \n<stdin>:1: error: unexpected error: "
       "\"standard input is not valid UTF-8 text\"\n$: 2\n$: \n"},
  };
  for (const Case& c : cases) {
    Finished f = run_piped({}, c.input);
    EXPECT_EQ(f.out, c.out) << c.input;
    EXPECT_EQ(f.status, 0) << c.input;
  }
}

TEST(Interactive, NoStandardInputAtAllReadsAsAnEmptyInput) {
  Finished f = run_piped({}, "", "", /*no_stdin=*/true);
  EXPECT_EQ(f.out, "~ Tarnel ~\n$: \n");
  EXPECT_EQ(f.status, 0);
}

}  // namespace
}  // namespace tarnel::test
