#pragma once
// The program's message box: OK only, caption "OrvanaIF".
#include <windows.h>
#undef MessageBox  // names of the program's own methods
#undef RegDeleteValue

#include <string>

namespace orvana::win {

void ShowMessageBox(HWND owner, const std::string& text);

}  // namespace orvana::win
