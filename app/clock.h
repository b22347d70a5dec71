#pragma once
#include <atomic>

#include "app/datetime.h"

namespace orvana {

// The workstation's local wall clock; tests pin it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime LocalNow() const = 0;
  // Seconds of a clock that only goes forward, for measuring how long
  // something took: a changed wall clock or daylight time does not move it.
  // Any thread may ask.
  virtual long long SteadySeconds() const = 0;
};

class SystemClock : public Clock {
 public:
  DateTime LocalNow() const override;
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
