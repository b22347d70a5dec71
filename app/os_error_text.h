#pragma once
// The operating system's own words for one of its error numbers: strerror
// on POSIX, FormatMessage on Windows (the C++ library's system category
// gives C runtime texts there, "Invalid argument" for a full disk).
#include <string>

namespace orvana {

// errno on POSIX, a GetLastError value on Windows.
std::string OsErrorText(int code);

}  // namespace orvana
