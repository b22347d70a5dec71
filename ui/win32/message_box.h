#pragma once
// The program's message box: OK only, caption "OrvanaIF".
#include <windows.h>
#undef MessageBox  // names of the program's own methods
#undef RegDeleteValue

#include <string>

#include "app/ui_port.h"

namespace orvana::win {

// With the kind's icon. `keepFocus`: shown without an owner and without
// taking the activation from the window the user is typing in.
void ShowMessageBox(HWND owner, const std::string& text, MessageKind kind, bool keepFocus = false);

}  // namespace orvana::win
