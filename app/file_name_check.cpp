#include "app/file_name_check.h"

#include <string>

#include "formats/utf8.h"

namespace orvana {

namespace {

bool IsRefusedCodePoint(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;  // C0, DEL and C1 controls
  if (cp >= 0xD800 && cp <= 0xDFFF) return true;             // a surrogate on its own
  switch (cp) {
    case '/': case '\\': case '<': case '>': case ':': case '"': case '|': case '?': case '*':
      return true;
    case 0x200E: case 0x200F:  // left-to-right and right-to-left mark
      return true;
    default:
      break;
  }
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);  // embeddings, overrides, isolates
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Windows takes "CON", "con.ini", "COM1 .pdf" and "LPT¹.txt" alike: only the
// part before the first dot counts, trailing blanks dropped, and the ports
// are numbered 0 to 9 and with the superscript digits ¹ ² ³. COM10 and up
// are plain names.
bool IsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = UpperAscii(stem);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (upper == device) return true;
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) return false;
  const std::string_view number = std::string_view(upper).substr(3);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto superscript = [](std::string_view s) { return s == "\xC2\xB9" || s == "\xC2\xB2" || s == "\xC2\xB3"; };
  if (number.size() == 1) return digit(number[0]);
  // Refused too: a digit followed by a superscript one (COM1¹), which reads as the same port.
  return superscript(number) || (number.size() == 3 && digit(number[0]) && superscript(number.substr(1)));
}

}  // namespace

bool HasOnlyFileNameCharacters(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Sequence seq = utf8::Decode(text, i);
    if (!seq.valid || IsRefusedCodePoint(seq.code_point)) return false;
    i += seq.bytes;
  }
  return true;
}

bool IsOwnFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  return HasOnlyFileNameCharacters(name) && !IsDeviceName(name);
}

}  // namespace orvana
