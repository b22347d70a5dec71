// The watchdog on a clock the test moves: when a silent window thread counts
// as hung, that it is said once, that the next beat ends it, and what does
// not count (a timer stopped on purpose, a machine asleep).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/watchdog.h"

namespace orvana {
namespace {

struct Dog {
  FixedClock clock{DateTime{2026, 12, 13, 8, 0, 0}};
  Watchdog dog{clock, 120};
  std::vector<std::string> hangs;
  std::vector<long long> answers;
  Dog() {
    dog.onHang = [this](const std::string& state, long long silent) {
      hangs.push_back(state + " / " + std::to_string(silent));
    };
    dog.onAnswering = [this](long long silent) { answers.push_back(silent); };
  }
  // The silence goes on in steps of at most a minute, looked at after each,
  // as the watchdog's thread looks at least once per limit.
  void Silence(long long seconds) {
    while (seconds > 0) {
      const long long step = seconds < 60 ? seconds : 60;
      clock.AdvanceSeconds(step);
      seconds -= step;
      dog.Check();
    }
  }
};

TEST(Watchdog, ASilenceOfTheLimitIsSaidOnceWithTheStateAndTheNextBeatEndsIt) {
  Dog d;
  d.dog.Beat(false);
  d.Silence(119);
  EXPECT_TRUE(d.hangs.empty());
  d.Silence(1);
  ASSERT_EQ(d.hangs, std::vector<std::string>{"waiting for its timer, no request running / 120"});
  d.Silence(600);
  EXPECT_EQ(d.hangs.size(), 1u);  // once per hang, however long it lasts
  EXPECT_TRUE(d.answers.empty());

  d.dog.Beat(true);
  EXPECT_EQ(d.answers, std::vector<long long>{720});
  d.dog.Beat(true);
  EXPECT_EQ(d.answers.size(), 1u);

  // The next hang is news again, and names what the window was doing.
  {
    Watchdog::Activity doing(d.dog, "showing a message box");
    d.Silence(120);
  }
  ASSERT_EQ(d.hangs.size(), 2u);
  EXPECT_EQ(d.hangs[1], "showing a message box, a request running / 120");
  d.dog.Beat(false);
  d.Silence(120);
  EXPECT_EQ(d.hangs.back(), "waiting for its timer, no request running / 120");  // the activity ended
}

TEST(Watchdog, ATimerStoppedOnPurposeIsNoHangAndResumingCountsAfresh) {
  Dog d;
  d.dog.Pause();
  d.Silence(3600);
  EXPECT_TRUE(d.hangs.empty());
  d.dog.Resume();
  d.Silence(119);
  EXPECT_TRUE(d.hangs.empty());
  d.Silence(1);
  EXPECT_EQ(d.hangs.size(), 1u);
}

TEST(Watchdog, AMachineAsleepIsNoHang) {
  Dog d;
  d.dog.Beat(false);
  d.clock.AdvanceSeconds(8 * 3600);  // standby: neither thread ran
  EXPECT_FALSE(d.dog.Check());
  d.Silence(119);
  EXPECT_TRUE(d.hangs.empty());
  d.Silence(1);
  EXPECT_EQ(d.hangs.size(), 1u);  // a window still silent after the wake-up is hung
}

TEST(Watchdog, TheLimitComesFromTheEnvironmentWithinBounds) {
  struct Case {
    const char* value;
    long long limit;
  };
  for (const Case& c : {Case{"", kWatchdogLimitSeconds}, Case{"2", 2}, Case{"0", kWatchdogLimitSeconds},
                        Case{"-5", kWatchdogLimitSeconds}, Case{"86401", kWatchdogLimitSeconds},
                        Case{"ten", kWatchdogLimitSeconds}}) {
    SCOPED_TRACE(c.value);
    ::setenv("ORVANA_WATCHDOG_SECONDS", c.value, 1);
    EXPECT_EQ(WatchdogLimitSetting(), c.limit);
  }
  ::unsetenv("ORVANA_WATCHDOG_SECONDS");
}

TEST(Watchdog, ItsThreadStopsAtOnce) {
  Dog d;
  d.dog.Start();
  d.dog.Stop();  // joins: the thread must not sit out its two-minute wait
  EXPECT_TRUE(d.hangs.empty());
}

}  // namespace
}  // namespace orvana
