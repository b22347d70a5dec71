#pragma once
// Names a peer chose (a certificate's issuer) as the log may show them: the
// peer can put anything there, so line breaks, other control characters and
// text that turns the line's direction are dropped, and the length is capped.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvana {

inline constexpr std::size_t kPeerNameMaxBytes = 200;

// The name as one harmless line; bytes that are no UTF-8 become "?".
std::string TamePeerName(std::string_view name);

// ", issued by <issuer>" for a refused certificate's line, "" when the
// issuer is not known.
std::string IssuedByNote(std::string_view issuer);

}  // namespace orvana
