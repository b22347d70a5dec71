/*
 * Gives the current UTC time as ISO text, from the clock's own UTC when available.
 */
#include "app/core_api.h"

namespace orvana {

std::string GetUtcTimestamp(AppContext& app) {
  if (const auto utc = app.clock.UtcNow()) return FormatIsoDateTime(*utc);
  TimeZoneInfo tz;
  try {
    tz = app.os.GetTimeZone();
  } catch (...) {
    tz = TimeZoneInfo{};
  }
  long offset = 0;
  // A time zone reported as not ok leaves the offset 0, so local time stands as UTC.
  if (tz.ok) offset = tz.bias + (tz.daylight ? tz.daylightBias : tz.standardBias);
  return FormatIsoDateTime(AddMinutes(app.clock.LocalNow(), offset));
}

}  // namespace orvana
