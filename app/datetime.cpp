/*
 * Converts between calendar dates and day counts, does minute arithmetic through those counts, and
 * formats and parses text forms. AddMinutes turns a date into minutes from its day number, adds,
 * then splits the result back with FloorDiv and CivilFromDays; seconds pass through unchanged.
 * ParseDateTime picks a layout, reads fields with ReadNumber, Expect and ReadTime, and keeps only
 * what Valid passes.
 */
#include "app/datetime.h"

#include <cstdio>

namespace orvana {
namespace {

// Civil-date conversions after H. Hinnant's days_from_civil / civil_from_days.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years count from March, so a leap day ends its year; 1970-01-01 gives y 1969, era 4, yoe 369,
  // doy 306, doe 135080, result 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil: day 0 gives doe 135080, yoe 369, doy 306, mp 10, hence 1970-01-01.
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 1900 gets 28 days in February, 2000 gets 29; m must lie in 1..12, since kDays is indexed by m
  // - 1.
  if (m == 2) return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : 28;
  return kDays[m - 1];
}

// Rounds toward minus infinity where plain division truncates: FloorDiv(-1, 1440) is -1, not 0.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Reads 1..maxDigits decimal digits at pos.
bool ReadNumber(std::string_view s, size_t& pos, size_t minDigits, size_t maxDigits, int& out) {
  // Stops after maxDigits even when more digits follow ("2020" read with at most 2 gives 20);
  // fewer than minDigits fails and leaves pos unmoved.
  size_t n = 0;
  int v = 0;
  while (pos + n < s.size() && n < maxDigits && s[pos + n] >= '0' && s[pos + n] <= '9') {
    v = v * 10 + (s[pos + n] - '0');
    ++n;
  }
  if (n < minDigits) return false;
  pos += n;
  out = v;
  return true;
}

bool Expect(std::string_view s, size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// "hh:mm[:ss][.fff][Z]" from pos to the end.
bool ReadTime(std::string_view s, size_t pos, DateTime& t) {
  // The hour may have one digit ("7:05"), minutes and seconds need two; after a second ':' the
  // seconds are required.
  if (!ReadNumber(s, pos, 1, 2, t.hour) || !Expect(s, pos, ':') || !ReadNumber(s, pos, 2, 2, t.minute)) return false;
  if (Expect(s, pos, ':') && !ReadNumber(s, pos, 2, 2, t.second)) return false;
  // Up to nine fraction digits are read and dropped; anything after the optional 'Z' fails.
  if (Expect(s, pos, '.')) {
    int ignored = 0;
    if (!ReadNumber(s, pos, 1, 9, ignored)) return false;
  }
  Expect(s, pos, 'Z');
  return pos == s.size();
}

bool Valid(const DateTime& t) {
  // Month range is checked before DaysInMonth indexes by it; 2021-02-29 fails on the day.
  return t.year >= 1 && t.hour >= 0 && t.minute >= 0 && t.second >= 0 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysInMonth(t.year, t.month) && t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string FormatIsoDateTime(const DateTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

std::string FormatYmd(const DateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
  return buf;
}

long long DayNumber(const DateTime& t) {
  return DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
}

DateTime AddMinutes(const DateTime& t, long long minutes) {
  // 00:00 minus one minute gives D*1440 - 1, floored to day D - 1 with rest 1439: 23:59 the day
  // before.
  const long long total = DayNumber(t) * 1440 + t.hour * 60 + t.minute + minutes;
  const long long days = FloorDiv(total, 1440);
  const long long rest = total - days * 1440;
  DateTime r = t;
  CivilFromDays(days, r.year, r.month, r.day);
  r.hour = static_cast<int>(rest / 60);
  r.minute = static_cast<int>(rest % 60);
  return r;
}

DateTime AddDays(const DateTime& t, long long days) { return AddMinutes(t, days * 1440); }

bool IsValidDateTime(const DateTime& t) { return Valid(t); }

std::optional<DateTime> ParseDateTime(std::string_view text) {
  const std::string_view s = Trim(text);
  DateTime t;
  t.hour = t.minute = t.second = 0;
  size_t pos = 0;
  // A '-' at index 4 marks the ISO layout; otherwise day.month.year is read.
  if (s.size() >= 5 && s[4] == '-') {
    if (!ReadNumber(s, pos, 4, 4, t.year) || !Expect(s, pos, '-') || !ReadNumber(s, pos, 1, 2, t.month) ||
        !Expect(s, pos, '-') || !ReadNumber(s, pos, 1, 2, t.day))
      return std::nullopt;
    if (pos < s.size()) {
      // ISO allows a space or 'T' before the time, the dotted form only a space; a bare date keeps
      // 00:00:00.
      if (s[pos] != ' ' && s[pos] != 'T') return std::nullopt;
      if (!ReadTime(s, pos + 1, t)) return std::nullopt;
    }
  } else {
    if (!ReadNumber(s, pos, 1, 2, t.day) || !Expect(s, pos, '.') || !ReadNumber(s, pos, 1, 2, t.month) ||
        !Expect(s, pos, '.') || !ReadNumber(s, pos, 4, 4, t.year))
      return std::nullopt;
    if (pos < s.size()) {
      if (s[pos] != ' ' || !ReadTime(s, pos + 1, t)) return std::nullopt;
    }
  }
  if (!Valid(t)) return std::nullopt;
  return t;
}

}  // namespace orvana
