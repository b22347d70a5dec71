#pragma once
#include <atomic>
#include <optional>

#include "app/datetime.h"

namespace orvana {

// The workstation's local wall clock; tests pin it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime LocalNow() const = 0;
  // UTC as the system keeps it, in one reading. Nothing from a clock that
  // knows only a local time (a pinned test clock): UTC then follows from
  // the zone's offset.
  virtual std::optional<DateTime> UtcNow() const { return std::nullopt; }
  // Seconds of a clock that only goes forward, for measuring how long
  // something took: a changed wall clock or daylight time does not move it.
  // Any thread may ask.
  virtual long long SteadySeconds() const = 0;
};

// Safe on any thread: each reading has its own broken-down time.
class SystemClock : public Clock {
 public:
  DateTime LocalNow() const override;
  std::optional<DateTime> UtcNow() const override;
  long long SteadySeconds() const override;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime t) : t_(t) {}
  DateTime LocalNow() const override { return t_; }
  long long SteadySeconds() const override { return steady_.load(); }
  void Set(DateTime t) { t_ = t; }
  // Moves both the wall time and the steady seconds.
  void AdvanceSeconds(long long s);

 private:
  DateTime t_;
  std::atomic<long long> steady_{0};
};

}  // namespace orvana
