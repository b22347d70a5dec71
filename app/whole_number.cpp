/*
 * Parses a decimal number digit by digit, rounding any fraction to the nearest whole with ties to
 * even, and refuses text that is not wholly a number or lies outside the range.
 */
#include "app/whole_number.h"

namespace orvana {

std::optional<long long> ToWholeNumber(std::string_view s, long long min, long long max) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long long whole = 0;
  size_t pos = 0, digits = 0;
  constexpr long long kLimit = 1000000000000000LL;  // far beyond any 32-bit target
  for (; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, ++digits) {
    whole = whole * 10 + (s[pos] - '0');
    // The magnitude stops at 10^15, so whole * 10 never overflows.
    if (whole > kLimit) return std::nullopt;
  }
  int firstFraction = -1;      // first fractional digit, decides the rounding
  bool restNonZero = false;    // any later non-zero digit
  if (pos < s.size() && s[pos] == '.') {
    for (++pos; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, ++digits) {
      if (firstFraction < 0) firstFraction = s[pos] - '0';
      else if (s[pos] != '0') restNonZero = true;
    }
  }
  // A lone sign or "." has no digits and is refused; "5." and ".5" are accepted.
  if (digits == 0 || pos != s.size()) return std::nullopt;
  // 2.5 gives 2, 3.5 gives 4, 2.51 gives 3 and 2.4999 gives 2; the magnitude is rounded before the
  // sign, so -3.5 gives -4.
  if (firstFraction > 5 || (firstFraction == 5 && (restNonZero || whole % 2 == 1))) ++whole;
  const long long value = negative ? -whole : whole;
  if (value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace orvana
