/*
 * Implements Decimal: construction from an integer, parsing through ReadDecimalText, and
 * conversion to text, rounded integers and double. Text output and equality both strip trailing
 * zeros of the fraction by trial division of a Uint96 copy, so 1.50 and 1.5 read and compare
 * alike. Integer conversion rounds half to even in RoundedWhole, then checks the bound in
 * ToBoundedInt.
 */
#include "formats/decimal.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "formats/decimal_text.h"
#include "formats/uint96.h"

namespace orvana {

Decimal Decimal::FromInt(int64_t v) {
  Decimal d;
  // Negating in unsigned arithmetic keeps INT64_MIN exact. Its magnitude 2^63 still fits lo_ and
  // mid_, so hi_ and the scale stay 0.
  const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  d.lo_ = static_cast<uint32_t>(mag);
  d.mid_ = static_cast<uint32_t>(mag >> 32);
  d.negative_ = v < 0;
  return d;
}

const char* Decimal::ParseInto(std::string_view text, Decimal& out) noexcept {
  DecimalParts parts;
  if (const char* error = ReadDecimalText(text, parts)) return error;
  // out is reset only after the text parsed, so on error the caller's value is untouched.
  out = Decimal();
  out.lo_ = parts.magnitude.w[0];
  out.mid_ = parts.magnitude.w[1];
  out.hi_ = parts.magnitude.w[2];
  out.scale_ = static_cast<uint8_t>(parts.scale);
  out.negative_ = parts.negative;
  return nullptr;
}

Decimal Decimal::Parse(std::string_view text) {
  Decimal d;
  if (const char* error = ParseInto(text, d)) throw ConversionError(error);
  return d;
}

std::optional<Decimal> Decimal::TryParse(std::string_view text) noexcept {
  Decimal d;
  if (ParseInto(text, d)) return std::nullopt;
  return d;
}

std::string Decimal::ToString() const {
  Uint96 m{{lo_, mid_, hi_}};
  int scale = scale_;
  // Trailing zeros of the fraction carry no value; the text leaves them out.
  while (scale > 0 && !m.IsZero()) {
    Uint96 q = m;
    if (q.DivMod10() != 0) break;
    m = q;
    --scale;
  }
  // Zero prints as "0" with no sign and no fraction, whatever negative_ and scale_ hold.
  if (m.IsZero()) return "0";
  char digits[40];
  int n = 0;
  while (!m.IsZero()) digits[n++] = static_cast<char>('0' + m.DivMod10());
  std::string out;
  out.reserve(static_cast<std::size_t>(n + 3));
  if (negative_) out.push_back('-');
  // All digits lie in the fraction. Magnitude 5 with scale 3 has n = 1 and gives "0." plus two
  // zeros plus "5", that is "0.005".
  if (n <= scale) {
    out += "0.";
    out.append(static_cast<std::size_t>(scale - n), '0');
    while (n > 0) out.push_back(digits[--n]);
    return out;
  }
  while (n > 0) {
    if (n == scale) out.push_back('.');
    out.push_back(digits[--n]);
  }
  return out;
}

namespace {

// The magnitude rounded half to even to a whole number.
Uint96 RoundedWhole(Uint96 m, int scale) {
  int first_dropped = 0;
  bool sticky = false;
  // Each pass removes the lowest digit. At the end first_dropped is the highest dropped digit, and
  // sticky tells whether any lower dropped digit was nonzero. For 251 with scale 2, 1 is dropped,
  // then 5 with sticky set, so 2 rounds up to 3.
  for (int k = 0; k < scale; ++k) {
    if (first_dropped != 0) sticky = true;
    first_dropped = static_cast<int>(m.DivMod10());
  }
  const bool odd = (m.w[0] & 1u) != 0;
  if (first_dropped > 5 || (first_dropped == 5 && (sticky || odd))) m.AddSmall(1);
  return m;
}

int64_t ToBoundedInt(uint32_t lo, uint32_t mid, uint32_t hi, int scale, bool negative, int64_t min,
                     int64_t max) {
  Uint96 m = RoundedWhole(Uint96{{lo, mid, hi}}, scale);
  const bool fits64 = m.w[2] == 0;
  const uint64_t mag = (static_cast<uint64_t>(m.w[1]) << 32) | m.w[0];
  // The negative limit is |min|, so -32768 fits int16 while 32767.5 rounds to 32768 and throws.
  const uint64_t limit = negative ? 0 - static_cast<uint64_t>(min) : static_cast<uint64_t>(max);
  if (!fits64 || mag > limit) throw ConversionError(kNumberOutOfRange);
  return negative ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
}

}  // namespace

int16_t Decimal::ToInt16() const {
  return static_cast<int16_t>(ToBoundedInt(lo_, mid_, hi_, scale_, IsNegative(),
                                           std::numeric_limits<int16_t>::min(),
                                           std::numeric_limits<int16_t>::max()));
}

int32_t Decimal::ToInt32() const {
  return static_cast<int32_t>(ToBoundedInt(lo_, mid_, hi_, scale_, IsNegative(),
                                           std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max()));
}

int64_t Decimal::ToInt64() const {
  return ToBoundedInt(lo_, mid_, hi_, scale_, IsNegative(), std::numeric_limits<int64_t>::min(),
                      std::numeric_limits<int64_t>::max());
}

double Decimal::ToDouble() const {
  const std::string text = ToString();
  double value = 0;
  // Goes through the text so the result is the double nearest to the decimal value; from_chars
  // does not depend on the locale.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

bool operator==(const Decimal& a, const Decimal& b) {
  // Zeros are equal whatever their sign or scale.
  if (a.IsZero() || b.IsZero()) return a.IsZero() && b.IsZero();
  if (a.negative_ != b.negative_) return false;
  auto normal = [](const Decimal& d, int& scale) {
    Uint96 m{{d.lo_, d.mid_, d.hi_}};
    scale = d.scale_;
    while (scale > 0) {
      Uint96 q = m;
      if (q.DivMod10() != 0) break;
      m = q;
      --scale;
    }
    return m;
  };
  int sa = 0;
  int sb = 0;
  const Uint96 ma = normal(a, sa);
  const Uint96 mb = normal(b, sb);
  // After stripping, 1.0 (10, scale 1) and 1 (1, scale 0) both become magnitude 1 with scale 0.
  return sa == sb && ma == mb;
}

}  // namespace orvana
