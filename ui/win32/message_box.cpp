#include "ui/win32/message_box.h"

#include "app/platform/text_win.h"
#include "app/runtime_config.h"

namespace orvana::win {

void ShowMessageBox(HWND owner, const std::string& text) {
  MessageBoxW(owner, to_wide(text).c_str(), to_wide(kAppTitle).c_str(), MB_OK | MB_SETFOREGROUND);
}

}  // namespace orvana::win
