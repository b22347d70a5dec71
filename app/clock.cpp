#include "app/clock.h"

#include <ctime>

namespace orvana {

DateTime SystemClock::LocalNow() const {
  const std::time_t now = std::time(nullptr);
  // Only the UI thread asks for the time, so the shared buffer is safe here.
  const std::tm* tm = std::localtime(&now);
  DateTime t;
  if (!tm) return t;
  t.year = tm->tm_year + 1900;
  t.month = tm->tm_mon + 1;
  t.day = tm->tm_mday;
  t.hour = tm->tm_hour;
  t.minute = tm->tm_min;
  t.second = tm->tm_sec > 59 ? 59 : tm->tm_sec;  // a leap second shows as :59
  return t;
}

void FixedClock::AdvanceSeconds(long long s) {
  const long long total = t_.second + s;
  long long minutes = total / 60;
  long long sec = total % 60;
  if (sec < 0) {
    sec += 60;
    --minutes;
  }
  t_ = AddMinutes(t_, minutes);
  t_.second = static_cast<int>(sec);
}

}  // namespace orvana
