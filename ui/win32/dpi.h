#pragma once
// DPI helpers that also run on Windows 7: the per-monitor calls of
// Windows 10 are looked up at run time and replaced by the system DPI.
#include <windows.h>
#undef MessageBox  // names of the program's own methods
#undef RegDeleteValue

namespace orvana::win {

UINT DpiForWindow(HWND hwnd);
// A 96-DPI pixel value at the window's DPI.
int ScaleForWindow(HWND hwnd, int value);
// The system's message font at the window's DPI (the caller owns it).
HFONT MessageFontForWindow(HWND hwnd);

}  // namespace orvana::win
