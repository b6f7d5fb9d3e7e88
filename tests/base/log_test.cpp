// The error line a log renders: file, line, the context's name when there is one, message.
#include "base/log.h"

#include <gtest/gtest.h>

#include "base/position.h"

namespace tarnel {
namespace {

PosRef at(long ln, const char* fn = "demo.trn") { return make_ref<Position>(ln, make_text(fn)); }

TEST(Log, RendersFileLineContextAndMessage) {
  auto with_main = at(4);
  with_main->set_context(make_ref<Context>(make_text("main")));
  struct Case {
    PosRef pos;
    const char* message;
    const char* line;
  } cases[] = {
      {at(4), "M", "demo.trn:4: error: M"},
      {with_main, "M", "demo.trn:4:main: error: M"},
      {at(-1, "s.trn"), "keyboard interrupt", "s.trn:-1: error: keyboard interrupt"},
      {at(1, "<stdin>"), "", "<stdin>:1: error: "},
  };
  for (const auto& c : cases) {
    Log log;
    log.error(c.message, c.pos);
    EXPECT_TRUE(log.iserror);
    EXPECT_EQ(log.as_string(), c.line);
    EXPECT_EQ(log.as_string(), c.line);  // rendering changes nothing
  }
}

TEST(Log, KeepsOnlyTheLastErrorAndReadsTheContextWhenRendered) {
  Log log;
  auto pos = at(2);
  log.error("first", at(1));
  log.error("second", pos);
  EXPECT_EQ(log.as_string(), "demo.trn:2: error: second");
  // The log refers to the position, so a context set later shows.
  pos->set_context(make_ref<Context>(make_text("f")));
  EXPECT_EQ(log.as_string(), "demo.trn:2:f: error: second");
  log.warn("ignored", pos);
  EXPECT_TRUE(log.warns.empty());
}

}  // namespace
}  // namespace tarnel
