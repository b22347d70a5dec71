#pragma once
// Calendar date and time without a zone, and the few text forms the program
// writes and reads.
#include <optional>
#include <string>
#include <string_view>

namespace orvana {

struct DateTime {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  bool operator==(const DateTime&) const = default;
};

// "2020-11-18 07:05:09"
std::string FormatIsoDateTime(const DateTime& t);
// "YYYYMMDD"
std::string FormatYmd(const DateTime& t);
// Adds (or with a negative count subtracts) minutes / days, with the calendar.
DateTime AddMinutes(const DateTime& t, long long minutes);
DateTime AddDays(const DateTime& t, long long days);
// A date of the calendar (years 1 to 9999) and a time of day.
bool IsValidDateTime(const DateTime& t);
// Days since 1970-01-01 of the date part (proleptic Gregorian).
long long DayNumber(const DateTime& t);

// Reads the date and time forms the service and the stored rows use:
// "2020-11-18 07:05:09", "2020-11-18T07:05:09", either with fractions of a
// second (and a trailing "Z"), a bare date, and the German "18.11.2020 07:05:09".
std::optional<DateTime> ParseDateTime(std::string_view text);

}  // namespace orvana
