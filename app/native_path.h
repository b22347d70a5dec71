#pragma once
// Program text is UTF-8; std::filesystem on Windows would read a narrow
// string in the ANSI code page instead. These two keep paths UTF-8 both ways.
#include <filesystem>
#include <string>

namespace orvana {

inline std::filesystem::path NativePath(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

#ifdef _WIN32
// A long absolute path in the extended-length form ("\\?\C:\..." or
// "\\?\UNC\server\share\..."), which Windows file calls need past
// MAX_PATH unless the system has long paths switched on; shorter and
// relative paths come back unchanged.
std::wstring ExtendedLengthPath(const std::wstring& path);
#endif

// The path to hand to a file-system call (never to show or store).
inline std::filesystem::path IoPath(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(ExtendedLengthPath(NativePath(utf8).wstring()));
#else
  return NativePath(utf8);
#endif
}

inline std::string Utf8Path(const std::filesystem::path& p) {
#ifdef _WIN32
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
#else
  return p.string();
#endif
}

}  // namespace orvana
