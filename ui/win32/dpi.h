#pragma once
// DPI helpers that also run on Windows 7: the per-monitor calls of
// Windows 10 are looked up at run time and replaced by the system DPI.
#include <windows.h>
#undef MessageBox  // names of the program's own methods
#undef RegDeleteValue

namespace orvana::win {

UINT DpiForWindow(HWND hwnd);
// A 96-DPI pixel value at a DPI.
inline int Scale(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }
// The system's message font at a DPI (the caller owns it). Where the system
// cannot say the font for a DPI, the system DPI's font is scaled.
HFONT MessageFontForDpi(UINT dpi);
// GetSystemMetrics at a DPI.
int SystemMetricForDpi(int index, UINT dpi);
// The window size that gives `client` as client area, at a DPI.
SIZE FrameSizeForClient(SIZE client, DWORD style, DWORD exStyle, UINT dpi);
// The smallest a window may be made: `natural`, but never more than the work
// area, where a large DPI or text size would leave part of it off the screen.
SIZE MinimumWithin(SIZE natural, const RECT& workArea);
// The work area of the monitor a window is on (nearest one when off screen).
RECT WorkAreaOf(HWND hwnd);
// Dialog base units of a font: average character width and height in pixels.
SIZE FontBaseUnits(HFONT font);

}  // namespace orvana::win
