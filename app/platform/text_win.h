#pragma once
// Text at the Win32 boundary: the program speaks UTF-8, the "A" functions
// the ANSI code page, the "W" functions UTF-16.
#ifdef _WIN32
#include <string>

namespace orvana {

std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);
// A character the ANSI code page cannot hold becomes "?".
std::string Utf8ToAnsi(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);

}  // namespace orvana
#endif
