/*
 * Turns number text into DecimalParts: a sign, a 96-bit magnitude and a scale of at most 28. A
 * plain run of up to 19 digits is read directly. Other text collects its significant digits and a
 * power-of-ten exponent in Mantissa, then takes an optional exponent part. WholeNumber or Fraction
 * then builds the magnitude, and Fraction drops and rounds digits until both the scale and the
 * magnitude fit.
 */
#include "formats/decimal_text.h"

#include <cstdint>

namespace orvana {

namespace {

constexpr int kMaxScale = 28;
constexpr int kMaxDigits = 29;   // 2^96 - 1 has 29 digits
constexpr int kKeptDigits = 40;  // enough to round at 29; the rest only counts as "not zero"
// Exponent digits stop adding up at this size, so the int64 sum cannot overflow. Such an exponent
// still ends as out of range or as zero.
constexpr int64_t kExponentCap = 1000000000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The significant digits of a number text: value = digits * 10^exponent,
// plus something below the last kept digit when `sticky`.
struct Mantissa {
  uint8_t digits[kKeptDigits];
  int count = 0;
  int64_t exponent = 0;
  bool sticky = false;

  void Take(int d, bool fraction) {
    // Leading zeros are not stored. In the fraction they still lower the exponent, so "0.05" keeps
    // digit 5 with exponent -2.
    if (count == 0 && d == 0) {
      if (fraction) --exponent;
      return;
    }
    if (count < kKeptDigits) {
      digits[count++] = static_cast<uint8_t>(d);
      if (fraction) --exponent;
      return;
    }
    // Past 40 kept digits, a whole-part digit raises the exponent so the value keeps its size. A
    // fraction digit changes nothing but sticky.
    if (d != 0) sticky = true;
    if (!fraction) ++exponent;
  }
};

const char* ReadMantissa(std::string_view t, std::size_t& i, Mantissa& m) {
  bool any = false;
  for (; i < t.size() && IsDigit(t[i]); ++i, any = true) m.Take(t[i] - '0', false);
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && IsDigit(t[i]); ++i, any = true) m.Take(t[i] - '0', true);
  }
  // A digit on either side of the point is enough: "5." and ".5" are read, "." is not.
  return any ? nullptr : kInvalidNumber;
}

const char* ReadExponent(std::string_view t, std::size_t& i, int64_t& exponent) {
  if (i >= t.size() || (t[i] != 'e' && t[i] != 'E')) return nullptr;
  ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  bool any = false;
  int64_t e = 0;
  for (; i < t.size() && IsDigit(t[i]); ++i, any = true) {
    // An "e" without digits after it makes the text invalid.
    if (e < kExponentCap) e = e * 10 + (t[i] - '0');
  }
  if (!any) return kInvalidNumber;
  exponent += negative ? -e : e;
  return nullptr;
}

bool Accumulate(const Mantissa& m, int n, Uint96& out) {
  out = Uint96{};
  for (int k = 0; k < n; ++k) {
    // False when the digits do not fit in 96 bits.
    if (!out.MulAdd10(m.digits[k])) return false;
  }
  return true;
}

bool RoundsUp(const Mantissa& m, int kept, const Uint96& value) {
  const int first = kept >= 0 && kept < m.count ? m.digits[kept] : 0;
  bool rest = m.sticky;
  for (int k = kept < 0 ? 0 : kept + 1; k < m.count && !rest; ++k) rest = m.digits[k] != 0;
  if (kept < 0 && m.count > 0) rest = true;
  // kept indexes the first dropped digit. An exact 5 with nothing nonzero after it rounds to even
  // through the low bit of value.
  if (first != 5) return first > 5;
  return rest || (value.w[0] & 1u) != 0;
}

const char* WholeNumber(const Mantissa& m, DecimalParts& out) {
  // Rejects more than 29 digits before the multiplying loop, which also bounds how often that loop
  // runs.
  if (m.count + m.exponent > kMaxDigits) return kNumberOutOfRange;
  if (!Accumulate(m, m.count, out.magnitude)) return kNumberOutOfRange;
  for (int64_t k = 0; k < m.exponent; ++k) {
    if (!out.magnitude.MulAdd10(0)) return kNumberOutOfRange;
  }
  out.scale = 0;
  return nullptr;
}

const char* Fraction(const Mantissa& m, DecimalParts& out) {
  const int64_t wanted_scale = -m.exponent;
  // The same 29-digit limit, applied to the digits before the point.
  if (m.count - wanted_scale > kMaxDigits) return kNumberOutOfRange;
  // Keep as many digits as the scale limit and the 96 bits allow.
  int64_t kept = m.count;
  // Digits below the 28th decimal are dropped. For "6e-29", kept becomes 0 and the scale 28, and
  // dropped digit 6 rounds up to magnitude 1.
  if (wanted_scale > kMaxScale) kept = m.count - (wanted_scale - kMaxScale);
  for (;;) {
    const int64_t scale = wanted_scale - (m.count - kept);
    if (scale < 0) return kNumberOutOfRange;
    Uint96 value;
    // When the digits overflow 96 bits, one more digit is dropped and the scale falls by one. A
    // scale below 0 ends the loop as out of range.
    if (kept > 0 && !Accumulate(m, static_cast<int>(kept), value)) {
      --kept;
      continue;
    }
    // Rounding up can itself overflow. Then one more digit is dropped and the rounding is redone.
    if (RoundsUp(m, static_cast<int>(kept), value) && !value.AddSmall(1)) {
      --kept;
      continue;
    }
    out.magnitude = value;
    out.scale = static_cast<int>(scale);
    return nullptr;
  }
}

// The usual number, a whole number of up to 19 digits, without the rounding machinery.
bool ReadShortWholeNumber(std::string_view t, std::size_t i, DecimalParts& out) {
  // 19 digits always fit in uint64. An empty rest or a longer one takes the full path, which
  // rejects empty text. The scale stays 0 from the reset above.
  if (i >= t.size() || t.size() - i > 19) return false;
  uint64_t v = 0;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) return false;
    v = v * 10 + static_cast<uint64_t>(t[i] - '0');
  }
  out.magnitude.w[0] = static_cast<uint32_t>(v);
  out.magnitude.w[1] = static_cast<uint32_t>(v >> 32);
  return true;
}

}  // namespace

const char* ReadDecimalText(std::string_view t, DecimalParts& out) {
  std::size_t i = 0;
  out = DecimalParts{};
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) out.negative = t[i++] == '-';
  if (ReadShortWholeNumber(t, i, out)) return nullptr;
  Mantissa m;
  if (const char* error = ReadMantissa(t, i, m)) return error;
  if (const char* error = ReadExponent(t, i, m.exponent)) return error;
  if (i != t.size()) return kInvalidNumber;
  if (m.count == 0) {
    // All digits were zero, so only the scale is set, capped at 28. "0.000" gives zero with scale
    // 3.
    out.scale = m.exponent >= 0 ? 0 : static_cast<int>(-m.exponent < kMaxScale ? -m.exponent : kMaxScale);
    return nullptr;
  }
  return m.exponent >= 0 ? WholeNumber(m, out) : Fraction(m, out);
}

}  // namespace orvana
