/*
 * Turns a name chosen by a peer into one line fit for the log. SequenceAt decodes each UTF-8
 * sequence, and Unwanted flags control and direction-changing code points. TamePeerName drops
 * flagged code points, writes "?" for each undecodable byte and caps the length. IssuedByNote
 * wraps the result for a certificate's line.
 */
#include "service/peer_name.h"

namespace orvana {
namespace {

// Length of the UTF-8 sequence at s[i], 0 when it is none.
std::size_t SequenceAt(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  // The lead byte sets the length, e.g. 0xC3 masked with 0xE0 gives 0xC0, so 2; a continuation
  // byte gives 0.
  std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are no text.
  static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool Unwanted(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string TamePeerName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    const std::size_t n = SequenceAt(name, i, cp);
    std::string_view piece = n ? name.substr(i, n) : std::string_view("?");
    // A bad byte moves on by one only, so the next byte is tried as a new lead.
    i += n ? n : 1;
    if (n && Unwanted(cp)) continue;
    // The check comes before appending, so the output never splits a sequence and keeps at most
    // kPeerNameMaxBytes before the "...".
    if (out.size() + piece.size() > kPeerNameMaxBytes) return out + "...";
    out += piece;
  }
  return out;
}

std::string IssuedByNote(std::string_view issuer) {
  const std::string tame = TamePeerName(issuer);
  return tame.empty() ? std::string() : ", issued by " + tame;
}

}  // namespace orvana
