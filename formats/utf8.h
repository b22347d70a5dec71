#pragma once
// UTF-8 walking in UTF-16 code units, shared by the parser, the serializer and
// the code page conversion. Bytes that do not form a sequence count as one
// unit each, so every byte of any input has a well-defined position.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvana::utf8 {

inline constexpr uint32_t kReplacement = 0xFFFD;

struct Sequence {
  uint8_t bytes;   // length of the sequence in the text (1..4)
  uint8_t units;   // UTF-16 code units it stands for (1 or 2)
  bool valid;      // false for a stray byte; code_point is then U+FFFD
  uint32_t code_point;
};

// The sequence that starts at byte offset i (i < text.size()). Surrogate code
// points in three-byte form (WTF-8) are valid sequences of one unit.
Sequence Decode(std::string_view text, std::size_t i);

inline bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline uint32_t HighSurrogateOf(uint32_t cp) { return 0xD800 + ((cp - 0x10000) >> 10); }
inline uint32_t LowSurrogateOf(uint32_t cp) { return 0xDC00 + ((cp - 0x10000) & 0x3FF); }

// Appends a code point (surrogates in their three-byte form).
void AppendCodePoint(std::string& out, uint32_t cp);
// Appends one UTF-16 code unit; a low surrogate right after a high surrogate
// in the output joins it into the proper four-byte character.
void AppendCodeUnit(std::string& out, uint32_t unit);

// UTF-16 code units of text[from, to); both offsets on sequence starts.
std::size_t CountUnits(std::string_view text, std::size_t from, std::size_t to);
// Up to `units` code units from byte offset `from`; a pair cut in half leaves
// its high surrogate.
std::string TakeUnits(std::string_view text, std::size_t from, std::size_t units);
// The last `units` code units of the text; a pair cut in half leaves its low
// surrogate.
std::string LastUnits(std::string_view text, std::size_t units);

}  // namespace orvana::utf8
