#pragma once
// Every DLL a process loads by bare name is looked for in System32 only,
// never in the program's or the current folder: a file someone put beside
// the program (or in the folder a setup runs from) cannot be loaded in its
// place. Called first thing in each Windows program and in each entry of the
// setup DLL. Header-only, since the setup DLL links nothing of the core.
#include <windows.h>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace orvana {

inline void LoadDllsFromSystem32Only() {
  // Windows 8 and later, and Windows 7 with KB2533623; looked up, so the
  // program still starts on a Windows 7 without that update.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  auto set = kernel32 ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                            reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDefaultDllDirectories")))
                      : nullptr;
  if (set && set(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  // Without it, at least the current folder leaves the search.
  SetDllDirectoryW(L"");
}

}  // namespace orvana
