#pragma once
// Windows-1252, the single-byte code page of the INI file and the scrambler
// on every platform.
#include <string>
#include <string_view>

namespace orvana {

// UTF-8 (WTF-8 tolerated) to Windows-1252 bytes; a character the code page
// cannot hold becomes "?". Malformed UTF-8 bytes become "?" too.
std::string Utf8ToCp1252(std::string_view utf8);
// Windows-1252 bytes to UTF-8; the five unassigned bytes map to U+0081 etc.
std::string Cp1252ToUtf8(std::string_view bytes);

}  // namespace orvana
