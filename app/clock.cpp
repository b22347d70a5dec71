#include "app/clock.h"

#include <chrono>
#include <ctime>

namespace orvana {

DateTime SystemClock::LocalNow() const {
  const std::time_t now = std::time(nullptr);
  // The watchdog's thread asks too, so no shared buffer.
  std::tm local{};
#ifdef _WIN32
  const std::tm* tm = localtime_s(&local, &now) == 0 ? &local : nullptr;
#else
  const std::tm* tm = localtime_r(&now, &local);
#endif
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

long long SystemClock::SteadySeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void FixedClock::AdvanceSeconds(long long s) {
  if (s > 0) steady_ += s;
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
