/*
 * The window thread's Beat stamps the last tick, and a background thread sleeps until the limit
 * could be reached, then runs Check. All timing fields share one mutex, and both callbacks run
 * after it is released. reported_ keeps a hang to one report until the next Beat clears it and
 * reports the recovery.
 */
#include "app/watchdog.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "app/whole_number.h"

namespace orvana {

long long WatchdogLimitSetting() {
  const char* text = std::getenv("ORVANA_WATCHDOG_SECONDS");
  if (!text || !*text) return kWatchdogLimitSeconds;
  // An unreadable or out-of-range value, such as 0 or 90000, falls back to the default.
  return ToWholeNumber(text, 1, 86400).value_or(kWatchdogLimitSeconds);
}

Watchdog::Watchdog(const Clock& clock, long long limitSeconds) : clock_(clock), limit_(limitSeconds) { Arm(); }

Watchdog::~Watchdog() { Stop(); }

void Watchdog::Arm() {
  std::lock_guard<std::mutex> lock(mutex_);
  lastBeat_ = lastCheck_ = clock_.SteadySeconds();
}

void Watchdog::Beat(bool requestRunning) {
  long long silent = 0;
  bool answering = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const long long now = clock_.SteadySeconds();
    silent = now - lastBeat_;
    lastBeat_ = now;
    requestRunning_ = requestRunning;
    answering = reported_;
    reported_ = false;
  }
  // Called outside the lock, so the handler may call back into the watchdog without deadlock.
  if (answering && onAnswering) onAnswering(silent);
}

void Watchdog::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = true;
}

void Watchdog::Resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
  }
  // Resume beats at once, so the paused stretch is never counted as silence.
  Beat(requestRunning_);
}

bool Watchdog::Check() {
  std::string state;
  long long silent = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const long long now = clock_.SteadySeconds();
    // The thread looks at least once per limit; a gap of half a limit more
    // than that was a machine asleep, whose time no window could use.
    if (now - lastCheck_ > limit_ + limit_ / 2) lastBeat_ = std::max(lastBeat_, now);
    lastCheck_ = now;
    silent = now - lastBeat_;
    // With a limit of 120, a beat 130 seconds ago reports a hang, while one 100 seconds ago does
    // not.
    if (paused_ || reported_ || silent < limit_) return false;
    reported_ = true;
    state = activity_.load();
    state += requestRunning_ ? ", a request running" : ", no request running";
  }
  if (onHang) onHang(state, silent);
  return true;
}

void Watchdog::Start() {
  if (thread_.joinable()) return;
  Arm();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

void Watchdog::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Watchdog::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Sleeps until the limit could first be reached: a window that ticks
    // costs one wake-up per limit, not one per second.
    const long long silent = clock_.SteadySeconds() - lastBeat_;
    // After a report, or while paused, nothing is due, so it waits a whole limit; otherwise it
    // waits at least one second.
    const long long wait = reported_ || paused_ ? limit_ : std::max(1LL, limit_ - silent);
    // True only when Stop set stopping_; a timeout falls through to Check.
    if (wake_.wait_for(lock, std::chrono::seconds(wait), [this] { return stopping_; })) break;
    // Check takes the same mutex itself.
    lock.unlock();
    Check();
    lock.lock();
  }
}

}  // namespace orvana
