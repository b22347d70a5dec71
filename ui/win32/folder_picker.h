#pragma once
// The system's folder chooser (IFileOpenDialog); needs COM in an STA.
#include <windows.h>
#undef MessageBox  // names of the program's own methods
#undef RegDeleteValue

#include <string>

namespace orvana::win {

// The chosen folder as UTF-8, "" when cancelled or unavailable.
std::string PickFolder(HWND owner, const wchar_t* title);

}  // namespace orvana::win
