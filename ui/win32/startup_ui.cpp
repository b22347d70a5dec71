#include "ui/win32/startup_ui.h"

#include "app/platform/platform_win.h"
#include "ui/win32/message_box.h"

namespace orvana::win {

void StartupUi::MessageBox(const std::string& text) { ShowMessageBox(nullptr, text); }

void StartupUi::DoEvents() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

void StartupUi::ShellOpen(const std::string& path) { orvana::ShellOpen(path); }

}  // namespace orvana::win
