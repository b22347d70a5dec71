#include "app/clock.h"

#include <chrono>
#include <ctime>

namespace orvana {

namespace {

DateTime FromTm(const std::tm& tm) {
  DateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second shows as :59
  return t;
}

}  // namespace

// The request's worker reads the time too, so no shared buffer of the C
// runtime (localtime, gmtime) may be used.
DateTime SystemClock::LocalNow() const {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &now) != 0) return DateTime{};
#else
  if (!localtime_r(&now, &tm)) return DateTime{};
#endif
  return FromTm(tm);
}

// Seconds since the epoch are UTC on every system, whatever TZ says; the
// local time and the zone's offset, read one after the other, can disagree
// at the second of a daylight-saving switch, and on Windows the C runtime's
// local time follows TZ while the system's zone does not.
std::optional<DateTime> SystemClock::UtcNow() const {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  if (gmtime_s(&tm, &now) != 0) return std::nullopt;
#else
  if (!gmtime_r(&now, &tm)) return std::nullopt;
#endif
  return FromTm(tm);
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
