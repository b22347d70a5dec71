#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "app_fixture.h"
#include "app/clock.h"
#include "app/core_api.h"
#include "support/scoped_env.h"

namespace orvana {
namespace {

class UtcTimestamp : public test::AppFixture {};

TEST_F(UtcTimestamp, AppliesTheBiasInEffect) {
  struct Case {
    TimeZoneInfo tz;
    DateTime local;
    const char* utc;
  } cases[] = {
      // one hour east of UTC, daylight time: two hours back
      {{true, -60, 0, -60, true}, {2020, 7, 18, 12, 5, 9}, "2020-07-18 10:05:09"},
      // same zone in standard time
      {{true, -60, 0, -60, false}, {2020, 11, 18, 7, 5, 9}, "2020-11-18 06:05:09"},
      // west of UTC: later
      {{true, 300, 0, -60, false}, {2020, 11, 18, 22, 0, 59}, "2020-11-19 03:00:59"},
      // midnight turns back to the previous day, seconds untouched
      {{true, -60, 0, -60, false}, {2021, 1, 1, 0, 30, 45}, "2020-12-31 23:30:45"},
      {{true, -330, 0, 0, false}, {2020, 3, 1, 5, 0, 0}, "2020-02-29 23:30:00"},
      // a failed query counts as zero offset
      {{false, -60, -60, -60, true}, {2020, 11, 18, 7, 5, 9}, "2020-11-18 07:05:09"},
  };
  for (const Case& k : cases) {
    os.tz = k.tz;
    clock.Set(k.local);
    EXPECT_EQ(GetUtcTimestamp(app), k.utc) << FormatIsoDateTime(k.local);
  }
}

std::string UtcText(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// The program's clock reads UTC from the system, not as local time plus an
// offset read at another moment (or from another source than the local
// time, as on Windows under TZ): whatever zone TZ names and whatever the
// platform reports, the stamp lies between two readings of the system's UTC.
TEST_F(UtcTimestamp, TheSystemClockGivesTheSystemsUtcWhateverTheZone) {
  SystemClock system;
  AppContext real{os, system, ui};
  os.tz = {true, -60, 0, -60, true};  // a zone that is wrong for every TZ below
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Asia/Kolkata", "UTC"}) {
    SCOPED_TRACE(zone);
    test::ScopedEnv tz("TZ", zone);
    tzset();
    const std::string before = UtcText(std::time(nullptr));
    const std::string stamp = GetUtcTimestamp(real);
    const std::string after = UtcText(std::time(nullptr));
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
  }
  tzset();
}

}  // namespace
}  // namespace orvana
