/*
 * Gets the DPI, the message font, system metrics and frame sizes for a window or a DPI. Each
 * function first tries the per-DPI user32 entry point found at run time. When that entry point is
 * absent or fails, it scales the system-DPI result by dpi over SystemDpi.
 */
#include "ui/win32/dpi.h"

namespace orvana::win {
namespace {

template <typename F>
F Lookup(const wchar_t* module, const char* name) {
  // GetModuleHandleW only finds a module that is already loaded; nothing is loaded here, and a
  // missing module or export gives nullptr.
  HMODULE m = GetModuleHandleW(module);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

UINT SystemDpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  // 96 is used when no screen DC is available or the DC reports no positive DPI.
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

UINT DpiForWindow(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up once per function, on its first call.
  static const auto getDpi = Lookup<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (getDpi && hwnd) {
    // A zero result falls through to the system DPI.
    if (UINT dpi = getDpi(hwnd)) return dpi;
  }
  return SystemDpi();
}

HFONT MessageFontForDpi(UINT dpi) {
  using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto forDpi = Lookup<ForDpiFn>(L"user32.dll", "SystemParametersInfoForDpi");
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof(m);
  if (!(forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0, dpi))) {
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0)) return nullptr;
    // For example, a height of -12 at a system DPI of 96 becomes -18 for 144 DPI.
    m.lfMessageFont.lfHeight = MulDiv(m.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
  }
  return CreateFontIndirectW(&m.lfMessageFont);
}

int SystemMetricForDpi(int index, UINT dpi) {
  using ForDpiFn = int(WINAPI*)(int, UINT);
  static const auto forDpi = Lookup<ForDpiFn>(L"user32.dll", "GetSystemMetricsForDpi");
  if (forDpi) return forDpi(index, dpi);
  return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(SystemDpi()));
}

SIZE FrameSizeForClient(SIZE client, DWORD style, DWORD exStyle, UINT dpi) {
  using ForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto forDpi = Lookup<ForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  RECT r{0, 0, client.cx, client.cy};
  if (!(forDpi && forDpi(&r, style, FALSE, exStyle, dpi))) AdjustWindowRectEx(&r, style, FALSE, exStyle);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE MinimumWithin(SIZE natural, const RECT& workArea) {
  const LONG w = workArea.right - workArea.left, h = workArea.bottom - workArea.top;
  // A work-area side that is not positive leaves that side of natural unchanged.
  return SIZE{w > 0 && natural.cx > w ? w : natural.cx, h > 0 && natural.cy > h ? h : natural.cy};
}

RECT WorkAreaOf(HWND hwnd) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
  RECT area{};
  // Fallback: the work area of the primary monitor.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

SIZE FontBaseUnits(HFONT font) {
  SIZE units{6, 13};
  HDC dc = GetDC(nullptr);
  if (!dc) return units;
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  SIZE sample{};
  static constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  if (GetTextMetricsW(dc, &tm) && GetTextExtentPoint32W(dc, kAlphabet, 52, &sample)) {
    // For example, a 52-letter extent of 312 pixels gives 312/26 = 12, then (12+1)/2 = 6, the
    // average width rounded.
    units.cx = (sample.cx / 26 + 1) / 2;  // the dialog manager's average width
    units.cy = tm.tmHeight;
  }
  // The old object goes back into the DC before the DC is released.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return units;
}

}  // namespace orvana::win
