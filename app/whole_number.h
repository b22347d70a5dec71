#pragma once
// Text to whole number the way the classic runtime converted settings:
// blanks around it allowed, an optional sign, an optional fraction rounded
// half to even, nothing outside [min, max].
#include <optional>
#include <string_view>

namespace orvana {

std::optional<long long> ToWholeNumber(std::string_view text, long long min, long long max);

}  // namespace orvana
