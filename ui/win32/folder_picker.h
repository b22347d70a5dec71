#pragma once
// The system's folder chooser (IFileOpenDialog); needs COM in an STA.
#include <windows.h>
#undef MessageBox  // the screen's and the port's method of that name

#include <string>

namespace orvana::win {

// The chosen folder as UTF-8, "" when cancelled or unavailable.
std::string PickFolder(HWND owner, const wchar_t* title);

}  // namespace orvana::win
