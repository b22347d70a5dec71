#include <gtest/gtest.h>

#include "app_fixture.h"
#include "app/core_api.h"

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

}  // namespace
}  // namespace orvana
