#pragma once
// Notices a window thread that has stopped handling its one-second timer.
// The window thread beats at each tick; a thread of the watchdog's own looks
// now and then and, once the beats have been missing for the limit, says so
// once through onHang. The next beat says through onAnswering that the
// window is back. It never touches the window and never ends the program:
// a window that is only slow must come back to a program that still runs.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/clock.h"

namespace orvana {

// Two minutes: far beyond any pause of a window that works (a modal box
// still ticks), short enough that IT sees a hung program the same hour.
inline constexpr long long kWatchdogLimitSeconds = 120;

// The limit in force: kWatchdogLimitSeconds, or the whole number of
// seconds (1 to 86400) in ORVANA_WATCHDOG_SECONDS, which tests set to see
// a hang without waiting two minutes.
long long WatchdogLimitSetting();

class Watchdog {
 public:
  Watchdog(const Clock& clock, long long limitSeconds = kWatchdogLimitSeconds);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Before Start only.
  void SetLimit(long long seconds) { limit_ = seconds > 0 ? seconds : kWatchdogLimitSeconds; }
  long long Limit() const { return limit_; }

  // ---- the window thread
  // The timer was handled. `requestRunning` goes into the hang's report.
  void Beat(bool requestRunning);
  // While the timer is stopped on purpose (a manual request, the login
  // check) its silence is no hang.
  void Pause();
  void Resume();
  // What the window thread is doing, for the hang's report: a text that
  // lives as long as the program (a literal). Restored by Activity's end.
  class Activity {
   public:
    Activity(Watchdog& dog, const char* what) : dog_(dog), before_(dog.activity_.exchange(what)) {}
    ~Activity() { dog_.activity_.store(before_); }
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

   private:
    Watchdog& dog_;
    const char* before_;
  };

  // ---- any thread
  // Counts the silence from now (Start does it too).
  void Arm();
  // One look: calls onHang (on the calling thread) when the beats have been
  // missing for the limit and that was not said yet. True when it did.
  // A look that comes far later than the watchdog's own rhythm allows means
  // the whole machine slept (standby): that gap is not counted.
  bool Check();
  // The watchdog's thread: looks whenever the limit could have been reached.
  void Start();
  void Stop();

  // Called on the watchdog's thread: the state the window thread was in and
  // how long it has been silent.
  std::function<void(const std::string& state, long long silentSeconds)> onHang;
  // Called on the window thread by the beat that ends a reported hang.
  std::function<void(long long silentSeconds)> onAnswering;

 private:
  const Clock& clock_;
  long long limit_;
  std::mutex mutex_;  // the fields below, and the thread's wait
  std::condition_variable wake_;
  long long lastBeat_ = 0;
  long long lastCheck_ = 0;
  bool paused_ = false;
  bool reported_ = false;
  bool stopping_ = false;
  bool requestRunning_ = false;
  std::atomic<const char*> activity_{"waiting for its timer"};
  std::thread thread_;

  void Run();
};

}  // namespace orvana
