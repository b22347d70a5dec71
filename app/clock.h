#pragma once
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
};

// Safe on any thread: each reading has its own broken-down time.
class SystemClock : public Clock {
 public:
  DateTime LocalNow() const override;
  std::optional<DateTime> UtcNow() const override;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime t) : t_(t) {}
  DateTime LocalNow() const override { return t_; }
  void Set(DateTime t) { t_ = t; }
  void AdvanceSeconds(long long s);

 private:
  DateTime t_;
};

}  // namespace orvana
