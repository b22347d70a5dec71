#pragma once
// The program's message box: OK only, caption "OrvanaIF".
#include <windows.h>
#undef MessageBox  // the screen's and the port's method of that name

#include <string>

namespace orvana::win {

void ShowMessageBox(HWND owner, const std::string& text);

}  // namespace orvana::win
