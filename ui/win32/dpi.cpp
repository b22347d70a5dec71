#include "ui/win32/dpi.h"

namespace orvana::win {
namespace {

template <typename F>
F Lookup(const wchar_t* module, const char* name) {
  HMODULE m = GetModuleHandleW(module);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

}  // namespace

UINT DpiForWindow(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = Lookup<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (getDpi && hwnd) {
    if (UINT dpi = getDpi(hwnd)) return dpi;
  }
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int ScaleForWindow(HWND hwnd, int value) { return MulDiv(value, static_cast<int>(DpiForWindow(hwnd)), 96); }

HFONT MessageFontForWindow(HWND hwnd) {
  using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto forDpi = Lookup<ForDpiFn>(L"user32.dll", "SystemParametersInfoForDpi");
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof(m);
  const UINT dpi = DpiForWindow(hwnd);
  if (!(forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0, dpi))) {
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0)) return nullptr;
  }
  return CreateFontIndirectW(&m.lfMessageFont);
}

}  // namespace orvana::win
