#pragma once
// A decimal number as the service's JSON numbers need it: a 96-bit unsigned
// magnitude, a sign and a power-of-ten scale 0..28. Text is always read and
// written with "." as the decimal point, whatever the locale.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvana {

// Raised when a text is not a number or a number does not fit the target.
// The description is what callers put into their log and parser messages.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Decimal {
 public:
  Decimal() = default;  // zero
  static Decimal FromInt(int64_t v);

  // Reads "12", "-12.50", "1e3", "1.5E-2", ... Throws ConversionError for
  // anything that is not a number or does not fit ("", "-", "1-2", ".").
  static Decimal Parse(std::string_view text);
  static std::optional<Decimal> TryParse(std::string_view text) noexcept;
  // Parse without an exception: nullptr on success, else the description
  // Parse would raise (out is then unchanged).
  static const char* ParseInto(std::string_view text, Decimal& out) noexcept;

  // Plain decimal text ("12.5", "-3", "0.001"), without the fraction's
  // trailing zeros ("12.50" gives "12.5"); Parse reads it back.
  std::string ToString() const;

  // Round half to even; ConversionError outside the target's range.
  int16_t ToInt16() const;
  int32_t ToInt32() const;
  int64_t ToInt64() const;
  double ToDouble() const;

  bool IsNegative() const { return negative_ && !IsZero(); }
  bool IsZero() const { return lo_ == 0 && mid_ == 0 && hi_ == 0; }
  int Scale() const { return scale_; }

  // Numeric comparison (1.0 == 1).
  friend bool operator==(const Decimal& a, const Decimal& b);
  friend bool operator!=(const Decimal& a, const Decimal& b) { return !(a == b); }

 private:
  uint32_t lo_ = 0, mid_ = 0, hi_ = 0;
  uint8_t scale_ = 0;
  bool negative_ = false;
};

}  // namespace orvana
