#pragma once
// Runs the window messages that are waiting, without blocking: the window
// keeps answering while the program works (a request, a download).
#include <windows.h>

namespace orvana::win {

// Dispatches every pending message; dialog keys (Tab, mnemonics) go to
// `dialog` when given. A WM_QUIT met on the way is posted again and ends
// the pumping, so the main loop still sees it.
void PumpPendingMessages(HWND dialog = nullptr);

}  // namespace orvana::win
