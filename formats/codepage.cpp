/*
 * Converts text between UTF-8 and Windows-1252 bytes. Both directions share kHighControls for
 * bytes 0x80..0x9F, and every other byte equals its code point.
 */
#include "formats/codepage.h"

#include <cstdint>

#include "formats/utf8.h"

namespace orvana {

namespace {

// Windows-1252 bytes 0x80..0x9F; the five unassigned bytes stand for the C1
// control with the same number, as Windows maps them.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char ToCp1252(uint32_t cp) {
  // Code points below 0x80 and from 0xA0 to 0xFF keep their number as the byte.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int k = 0; k < 32; ++k) {
    if (kHighControls[k] == cp) return static_cast<char>(0x80 + k);
  }
  // Reached for code points that are in neither range and not in the table.
  return '?';
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // Skips decoding for ASCII bytes.
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const utf8::Sequence s = utf8::Decode(utf8, i);
    i += s.bytes;
    // Moves past the whole decoded sequence, so a malformed sequence yields one "?" for the
    // s.bytes it spans.
    out.push_back(s.valid ? ToCp1252(s.code_point) : '?');
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      // Bytes from 0xA0 up are the same code point. Lower high bytes are looked up in the table.
      utf8::AppendCodePoint(out, b < 0xA0 ? kHighControls[b - 0x80] : b);
    }
  }
  return out;
}

}  // namespace orvana
