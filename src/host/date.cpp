// The date module: one field of the local or UTC date and time per call, read afresh.
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/failures.h"
#include "host/modules.h"

namespace tarnel {

namespace {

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
      return int64_t(t.tm_year) + 1900;
    case Field::Month:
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
      return now.tv_nsec / 1000;
  }
  return 0;
}

#define DATE_OP(name, zone, field)                                                       \
  Result<Token> name(std::vector<Token>&, const LogRef&, VarTable*, const PosRef& pos) { \
    return Token(TokType::Num, Value(read_field(zone, field)), pos);                     \
  }

DATE_OP(execute__date__year, Zone::Local, Field::Year)
DATE_OP(execute__date__month, Zone::Local, Field::Month)
DATE_OP(execute__date__day, Zone::Local, Field::Day)
DATE_OP(execute__date__hour, Zone::Local, Field::Hour)
DATE_OP(execute__date__minute, Zone::Local, Field::Minute)
DATE_OP(execute__date__second, Zone::Local, Field::Second)
DATE_OP(execute__date__microsecond, Zone::Local, Field::Microsecond)
DATE_OP(execute__date__UTCyear, Zone::Utc, Field::Year)
DATE_OP(execute__date__UTCmonth, Zone::Utc, Field::Month)
DATE_OP(execute__date__UTCday, Zone::Utc, Field::Day)
DATE_OP(execute__date__UTChour, Zone::Utc, Field::Hour)
DATE_OP(execute__date__UTCminute, Zone::Utc, Field::Minute)
DATE_OP(execute__date__UTCsecond, Zone::Utc, Field::Second)
DATE_OP(execute__date__UTCmicrosecond, Zone::Utc, Field::Microsecond)

#undef DATE_OP

const BuiltinDef kMembers[] = {
    {"year", {}, execute__date__year},
    {"month", {}, execute__date__month},
    {"day", {}, execute__date__day},
    {"hour", {}, execute__date__hour},
    {"minute", {}, execute__date__minute},
    {"second", {}, execute__date__second},
    {"microsecond", {}, execute__date__microsecond},
    {"UTCyear", {}, execute__date__UTCyear},
    {"UTCmonth", {}, execute__date__UTCmonth},
    {"UTCday", {}, execute__date__UTCday},
    {"UTChour", {}, execute__date__UTChour},
    {"UTCminute", {}, execute__date__UTCminute},
    {"UTCsecond", {}, execute__date__UTCsecond},
    {"UTCmicrosecond", {}, execute__date__UTCmicrosecond},
};

}  // namespace

const ModuleDef* date_module() {
  static const ModuleDef def{"date", kMembers};
  return &def;
}

}  // namespace tarnel
