/*
 * Escapes control bytes so each log entry stays on one line. Bytes 0x20 to 0x7E and every byte
 * above 0x7F pass through unchanged.
 */
#include "formats/log_text.h"

namespace orvana {

void AppendLogByte(std::string& out, unsigned char c) {
  static const char* hex = "0123456789ABCDEF";
  switch (c) {
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  // Byte 0x1B, for example, becomes \x1B, written as the high nibble and then the low one.
  if (c < 0x20 || c == 0x7F) {
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
    return;
  }
  out += static_cast<char>(c);
}

std::string EscapeControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendLogByte(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace orvana
