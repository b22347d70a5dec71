#include <windows.h>

#include <string>

#include "app/native_path.h"

namespace orvana {

std::wstring ExtendedLengthPath(const std::wstring& path) {
  // 248 is the longest folder name the classic calls take (room for an 8.3 file name).
  constexpr std::size_t kClassicLimit = 248;
  if (path.size() < kClassicLimit || path.rfind(L"\\\\?\\", 0) == 0) return path;
  const bool drive = path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  const bool unc = path.rfind(L"\\\\", 0) == 0;
  if (!drive && !unc) return path;
  // The extended form takes no "." or ".." and no forward slashes: let the
  // system make the path canonical first.
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace orvana
