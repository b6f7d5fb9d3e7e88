/*
 * Checks the date module by bracketing: the system clock is read before and after a call, and the
 * answer must fit those readings. Tests about local time first build a FixedZone, so that the
 * module and the expected fields from fields_of work in the same zone. Comparisons that need
 * several calls are repeated when the clock turns over between them.
 */
#include <stdlib.h>
#include <time.h>

#include <optional>

#include "support/call.h"

namespace tarnel {
namespace {

// The clock the module reads; time() follows a coarser clock that can lag a second boundary.
time_t now_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

using test::Called;
using test::int_of;
using test::num;
using test::str;

// Puts the process in a fixed time zone for one test, then back.
class FixedZone {
 public:
  explicit FixedZone(const char* tz) {
    // Copied, because the setenv below may invalidate the pointer from getenv. When TZ was unset,
    // saved_ stays empty and the destructor removes the variable instead of setting it to an empty
    // text.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~FixedZone() {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// localtime_r need not reread TZ by itself, so the local branch relies on the tzset calls in
// FixedZone.
struct tm fields_of(time_t t, bool utc) {
  struct tm out;
  if (utc)
    ::gmtime_r(&t, &out);
  else
    ::localtime_r(&t, &out);
  return out;
}

struct Member {
  const char* name;
  bool utc;
  int (*field)(const struct tm&);
};

// struct tm counts years from 1900 and months from 0, hence the offsets: December 2024 is stored
// as 124 and 11.
const Member kFields[] = {
    {"year", false, [](const struct tm& t) { return t.tm_year + 1900; }},
    {"month", false, [](const struct tm& t) { return t.tm_mon + 1; }},
    {"day", false, [](const struct tm& t) { return t.tm_mday; }},
    {"hour", false, [](const struct tm& t) { return t.tm_hour; }},
    {"minute", false, [](const struct tm& t) { return t.tm_min; }},
    {"second", false, [](const struct tm& t) { return t.tm_sec; }},
    {"UTCyear", true, [](const struct tm& t) { return t.tm_year + 1900; }},
    {"UTCmonth", true, [](const struct tm& t) { return t.tm_mon + 1; }},
    {"UTCday", true, [](const struct tm& t) { return t.tm_mday; }},
    {"UTChour", true, [](const struct tm& t) { return t.tm_hour; }},
    {"UTCminute", true, [](const struct tm& t) { return t.tm_min; }},
    {"UTCsecond", true, [](const struct tm& t) { return t.tm_sec; }},
};

class DateModule : public ::testing::Test {
 protected:
  int64_t read(std::string_view name) {
    Called c = test::ok("date", name, {});
    EXPECT_TRUE(c.token().value.is_int()) << name;
    // Compares the position objects themselves: the result carries the call's own position.
    EXPECT_EQ(c.token().pos, c.pos) << name;
    return int_of(c.token());
  }
  // Every field agrees with the system clock read just before or just after it.
  void expect_fields_match_clock() {
    for (const Member& m : kFields) {
      time_t before = now_seconds();
      int64_t got = read(m.name);
      time_t after = now_seconds();
      int64_t early = m.field(fields_of(before, m.utc));
      int64_t late = m.field(fields_of(after, m.utc));
      // Equality with either end, not a range, because fields wrap: a minute may read 59 before
      // the call and 0 after it.
      EXPECT_TRUE(got == early || got == late)
          << m.name << " gave " << got << ", the clock " << early << " / " << late;
    }
  }
};

TEST_F(DateModule, FieldsFollowTheClockInAZoneAheadOfUtc) {
  // POSIX zone texts count westward, so -5:30 lies ahead of UTC. The half hour makes the minutes
  // differ as well as the hours.
  FixedZone zone("XST-5:30");
  expect_fields_match_clock();
}

TEST_F(DateModule, FieldsFollowTheClockInAZoneBehindUtc) {
  FixedZone zone("YST+9");
  expect_fields_match_clock();
}

TEST_F(DateModule, LocalAndUtcDifferByTheZoneOffset) {
  FixedZone zone("XST-5:30");
  // Retried when the minute turns between the four readings.
  for (int attempt = 0; attempt < 5; ++attempt) {
    time_t before = now_seconds();
    int64_t local = read("hour") * 60 + read("minute");
    int64_t utc = read("UTChour") * 60 + read("UTCminute");
    // Without this, 10:59 turning to 11:00 between two readings could combine hour 10 with minute
    // 0.
    if (now_seconds() / 60 != before / 60) continue;
    // Handles the two clocks being on different days: local 02:00 and UTC 20:30 give 120 - 1230 =
    // -1110, whose remainder stays negative in C++; adding 1440 gives 330.
    EXPECT_EQ(((local - utc) % 1440 + 1440) % 1440, 5 * 60 + 30);
    return;
  }
  FAIL() << "the minute kept turning";
}

TEST_F(DateModule, InUtcTheLocalMembersEqualTheirTwins) {
  FixedZone zone("UTC0");
  for (int attempt = 0; attempt < 5; ++attempt) {
    time_t before = now_seconds();
    bool same = true;
    for (const char* name : {"year", "month", "day", "hour", "minute", "second"})
      same = same && read(name) == read("UTC" + std::string(name));
    if (now_seconds() != before) continue;
    EXPECT_TRUE(same);
    return;
  }
  FAIL() << "the second kept turning";
}

TEST_F(DateModule, MicrosecondsAreThoseOfTheClock) {
  for (const char* name : {"microsecond", "UTCmicrosecond"}) {
    SCOPED_TRACE(name);
    for (int i = 0; i < 20; ++i) {
      struct timespec before, after;
      ::clock_gettime(CLOCK_REALTIME, &before);
      int64_t us = read(name);
      ::clock_gettime(CLOCK_REALTIME, &after);
      ASSERT_GE(us, 0);
      ASSERT_LT(us, 1000000);
      // Microseconds start again at 0 with each second, so the bounds mean something only when
      // both readings share one.
      if (before.tv_sec == after.tv_sec) {
        EXPECT_GE(us, before.tv_nsec / 1000);
        EXPECT_LE(us, after.tv_nsec / 1000);
      }
    }
  }
}

TEST_F(DateModule, ArgumentsAreIgnored) {
  int64_t before = fields_of(now_seconds(), false).tm_year + 1900;
  int64_t year = int_of(test::ok("date", "year", {str("x"), num(3)}).token());
  int64_t after = fields_of(now_seconds(), false).tm_year + 1900;
  EXPECT_TRUE(year == before || year == after) << year;
  EXPECT_GE(year, 2024);
}

}  // namespace
}  // namespace tarnel
