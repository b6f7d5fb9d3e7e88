// The date module: one field of the local or UTC date and time per call, read afresh.
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/failures.h"
#include "host/modules.h"

namespace tarnel {

namespace {

// Each call takes a new reading of the realtime clock, breaks it down in the local zone or in UTC,
// and returns one number from it. Zone and field are template arguments, so each entry of the
// member table is a function of its own, and all of them go through read_field. Nothing is kept
// between calls: a script that asks for the hour and then the minute gets two readings, which may
// fall on either side of a change of hour.
enum class Zone { Local, Utc };
enum class Field { Year, Month, Day, Hour, Minute, Second, Microsecond };

int64_t read_field(Zone zone, Field field) {
  struct timespec now;
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
    throw HostFailure(std::string("cannot read the clock: ") + std::strerror(errno));
  struct tm t;
  bool ok;
  if (zone == Zone::Utc) {
    ok = ::gmtime_r(&now.tv_sec, &t) != nullptr;
  } else {
    // localtime_r need not look at TZ again: take the zone the host has now.
    ::tzset();
    ok = ::localtime_r(&now.tv_sec, &t) != nullptr;
  }
  if (!ok) throw HostFailure("cannot convert the clock's time into a date");
  switch (field) {
    case Field::Year:
      // tm_year counts from 1900, so a stored 124 gives 2024.
      return int64_t(t.tm_year) + 1900;
    case Field::Month:
      // tm_mon runs from 0 to 11, so January's 0 becomes 1; tm_mday already starts at 1 and needs
      // no shift.
      return t.tm_mon + 1;
    case Field::Day:
      return t.tm_mday;
    case Field::Hour:
      return t.tm_hour;
    case Field::Minute:
      return t.tm_min;
    case Field::Second:
      return t.tm_sec;
    case Field::Microsecond:
      // Whole division drops the rest, so 1999 ns gives 1 and the result stays within 0 to 999999.
      return now.tv_nsec / 1000;
  }
  return 0;
}

// Every member reads one field of the date, in one zone.
template <Zone zone, Field field>
TARNEL_BUILTIN(execute__date__field) {
  return Token::number(read_field(zone, field), pos);
}

const BuiltinDef kMembers[] = {
    {"year", {}, execute__date__field<Zone::Local, Field::Year>},
    {"month", {}, execute__date__field<Zone::Local, Field::Month>},
    {"day", {}, execute__date__field<Zone::Local, Field::Day>},
    {"hour", {}, execute__date__field<Zone::Local, Field::Hour>},
    {"minute", {}, execute__date__field<Zone::Local, Field::Minute>},
    {"second", {}, execute__date__field<Zone::Local, Field::Second>},
    {"microsecond", {}, execute__date__field<Zone::Local, Field::Microsecond>},
    {"UTCyear", {}, execute__date__field<Zone::Utc, Field::Year>},
    {"UTCmonth", {}, execute__date__field<Zone::Utc, Field::Month>},
    {"UTCday", {}, execute__date__field<Zone::Utc, Field::Day>},
    {"UTChour", {}, execute__date__field<Zone::Utc, Field::Hour>},
    {"UTCminute", {}, execute__date__field<Zone::Utc, Field::Minute>},
    {"UTCsecond", {}, execute__date__field<Zone::Utc, Field::Second>},
    {"UTCmicrosecond", {}, execute__date__field<Zone::Utc, Field::Microsecond>},
};

}  // namespace

const ModuleDef* date_module() {
  static const ModuleDef def{"date", kMembers};
  return &def;
}

}  // namespace tarnel
