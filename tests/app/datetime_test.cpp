/*
 * Checks the date helpers against fixed values: formatting, minute and day arithmetic across
 * month, year and leap-day boundaries, day numbers, which texts ParseDateTime accepts or refuses,
 * and FixedClock stepping both ways.
 */
#include "app/datetime.h"

#include <gtest/gtest.h>

#include "app/clock.h"

namespace orvana {
namespace {

TEST(DateTime, Formats) {
  const DateTime t{2020, 11, 18, 7, 5, 9};
  EXPECT_EQ(FormatIsoDateTime(t), "2020-11-18 07:05:09");
  EXPECT_EQ(FormatYmd(t), "20201118");
}

// The cases include both century rules: 2000, divisible by 400, has 29 February; 1900, divisible
// by 100 only, does not.
TEST(DateTime, AddMinutesCrossesDaysMonthsYearsAndLeapDays) {
  struct Case {
    DateTime from;
    long long minutes;
    DateTime to;
  } cases[] = {
      {{2020, 11, 18, 0, 30, 5}, -60, {2020, 11, 17, 23, 30, 5}},
      {{2020, 12, 31, 23, 0, 0}, 120, {2021, 1, 1, 1, 0, 0}},
      {{2020, 3, 1, 0, 10, 0}, -20, {2020, 2, 29, 23, 50, 0}},
      {{2021, 3, 1, 0, 10, 0}, -20, {2021, 2, 28, 23, 50, 0}},
      {{2000, 2, 28, 12, 0, 0}, 1440, {2000, 2, 29, 12, 0, 0}},
      {{1900, 2, 28, 12, 0, 0}, 1440, {1900, 3, 1, 12, 0, 0}},
  };
  for (const Case& k : cases) EXPECT_EQ(AddMinutes(k.from, k.minutes), k.to) << FormatIsoDateTime(k.from);
  // 31 January plus 30 days passes all 29 days of February 2020 and lands on 1 March.
  EXPECT_EQ(AddDays({2020, 1, 31, 1, 2, 3}, 30), (DateTime{2020, 3, 1, 1, 2, 3}));
}

TEST(DateTime, DayNumber) {
  EXPECT_EQ(DayNumber({1970, 1, 1}), 0);
  EXPECT_EQ(DayNumber({2020, 11, 18}) - DayNumber({2020, 11, 11}), 7);
  // Days before 1970-01-01 count negative.
  EXPECT_EQ(DayNumber({1969, 12, 31}), -1);
}

TEST(DateTime, ParsesTheFormsInUse) {
  const DateTime want{2020, 11, 18, 7, 5, 9};
  // Fractions of a second are dropped, not rounded; a trailing Z and surrounding spaces are
  // accepted.
  for (const char* text : {"2020-11-18 07:05:09", "2020-11-18T07:05:09", "2020-11-18T07:05:09.123Z",
                           "2020-11-18 07:05:09.5", "18.11.2020 07:05:09", " 2020-11-18 07:05:09 "}) {
    auto t = ParseDateTime(text);
    ASSERT_TRUE(t) << text;
    EXPECT_EQ(*t, want) << text;
  }
  EXPECT_EQ(ParseDateTime("2020-11-18"), (DateTime{2020, 11, 18, 0, 0, 0}));
  EXPECT_EQ(ParseDateTime("18.11.2020"), (DateTime{2020, 11, 18, 0, 0, 0}));
}

TEST(DateTime, RefusesWhatIsNotADate) {
  // 2021 is no leap year, so its 29 February is refused.
  for (const char* text : {"", "2020-13-01", "2021-02-29 00:00:00", "2020-11-18 24:00:00", "2020-11-18 07:60:00",
                           "2020-11-18X07:05:09", "18/11/2020", "abc", "2020-11-18 07:05:09 x"}) {
    EXPECT_FALSE(ParseDateTime(text)) << text;
  }
}

TEST(Clock, FixedClockAdvances) {
  FixedClock c({2020, 12, 31, 23, 59, 30});
  c.AdvanceSeconds(45);
  EXPECT_EQ(c.LocalNow(), (DateTime{2021, 1, 1, 0, 0, 15}));
  // Stepping back 16 seconds from 00:00:15 crosses back over New Year.
  c.AdvanceSeconds(-16);
  EXPECT_EQ(c.LocalNow(), (DateTime{2020, 12, 31, 23, 59, 59}));
}

}  // namespace
}  // namespace orvana
