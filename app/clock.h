#pragma once
#include "app/datetime.h"

namespace orvana {

// The workstation's local wall clock; tests pin it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime LocalNow() const = 0;
};

class SystemClock : public Clock {
 public:
  DateTime LocalNow() const override;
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
