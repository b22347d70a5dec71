/*
 * Implements the UiPort for start-up: ownerless message boxes, and shell opens passed straight to
 * the platform.
 */
#include "ui/win32/startup_ui.h"

#include "app/platform/platform_win.h"
#include "ui/win32/message_box.h"
#include "ui/win32/message_pump.h"

namespace orvana::win {

void StartupUi::MessageBox(const std::string& text, MessageKind kind) { ShowMessageBox(nullptr, text, kind); }


void StartupUi::ShellOpen(const std::string& path) { orvana::ShellOpen(path); }

}  // namespace orvana::win
