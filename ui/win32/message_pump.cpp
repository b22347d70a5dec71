/*
 * Empties the thread's message queue without blocking, sending dialog keys to a given dialog and
 * posting WM_QUIT again for the main loop.
 */
#include "ui/win32/message_pump.h"

namespace orvana::win {

void PumpPendingMessages(HWND dialog) {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    if (dialog && IsDialogMessageW(dialog, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

}  // namespace orvana::win
