#pragma once
// Reading decimal text into magnitude, scale and sign.
#include <string_view>

#include "formats/uint96.h"

namespace orvana {

inline constexpr const char* kInvalidNumber = "Invalid number";
inline constexpr const char* kNumberOutOfRange = "Number out of range";

struct DecimalParts {
  Uint96 magnitude;
  int scale = 0;
  bool negative = false;
};

// [+|-] digits [. digits] [(e|E) [+|-] digits], at least one mantissa digit,
// "." as the decimal point. Digits beyond what 96 bits and scale 28 hold are
// rounded half to even; a whole part that does not fit is out of range.
// Returns nullptr, or the description of why the text is no number.
const char* ReadDecimalText(std::string_view text, DecimalParts& out);

}  // namespace orvana
