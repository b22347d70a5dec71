#pragma once
// Where a handle really leads, and whether two Windows paths name the same
// place. Header-only: the installer's custom-action DLL checks the data
// folder the same way the program does, without linking the program's code.
#include <windows.h>

#include <string>

namespace orvana {

// The path Windows reached through the handle, without the "\\?\" form;
// empty when Windows would not say.
inline std::wstring FinalPath(HANDLE h) {
  std::wstring out(1024, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, &out[0], static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
  if (n >= out.size()) {
    out.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, &out[0], static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= out.size()) return L"";
  out.resize(n);
  if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + out.substr(8);
  if (out.rfind(L"\\\\?\\", 0) == 0) return out.substr(4);
  return out;
}

// File names on Windows compare without regard to case.
inline bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace orvana
