#pragma once
// Text at the Win32 boundary: the program speaks UTF-8, the "A" functions
// the ANSI code page, the "W" functions UTF-16.
#ifdef _WIN32
#include <string>
#include <string_view>

namespace orvana {

// The one UTF-8 <-> UTF-16 pair. Lengths are explicit, so an embedded NUL
// travels; an invalid UTF-8 byte becomes U+FFFD, a lone surrogate likewise.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);
inline std::wstring Utf8ToWide(const std::string& utf8) { return to_wide(utf8); }
inline std::string WideToUtf8(const std::wstring& wide) { return to_utf8(wide); }
// A character the ANSI code page cannot hold becomes "?".
std::string Utf8ToAnsi(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);

}  // namespace orvana
#endif
