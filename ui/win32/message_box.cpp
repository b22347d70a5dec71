#include "ui/win32/message_box.h"

#include "app/platform/text_win.h"
#include "app/runtime_config.h"

namespace orvana::win {
namespace {

thread_local HHOOK quietHook = nullptr;

// Vetoes the activations the box makes while it comes up; a click on it
// activates it.
LRESULT CALLBACK RefuseActivation(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE && !reinterpret_cast<CBTACTIVATESTRUCT*>(lp)->fMouse) return 1;
  return CallNextHookEx(nullptr, code, wp, lp);
}

void EndQuiet() {
  if (quietHook) UnhookWindowsHookEx(quietHook);
  quietHook = nullptr;
}

void CALLBACK EndQuietTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  EndQuiet();
}

// Long enough for the box to be shown by its own loop; after that it can be
// reached by the keyboard too (Alt+Tab).
constexpr UINT kQuietMs = 500;

}  // namespace

void ShowMessageBox(HWND owner, const std::string& text, MessageKind kind, bool keepFocus) {
  const UINT icon = kind == MessageKind::Error ? MB_ICONERROR : MB_ICONINFORMATION;
  const std::wstring caption = to_wide(kAppTitle);
  if (!keepFocus || quietHook) {
    MessageBoxW(owner, to_wide(text).c_str(), caption.c_str(), MB_OK | icon | MB_SETFOREGROUND);
    return;
  }
  // Without an owner, so the window the user types in stays enabled.
  quietHook = SetWindowsHookExW(WH_CBT, RefuseActivation, nullptr, GetCurrentThreadId());
  const UINT_PTR timer = SetTimer(nullptr, 0, kQuietMs, EndQuietTimer);
  MessageBoxW(nullptr, to_wide(text).c_str(), caption.c_str(), MB_OK | icon);
  if (timer) KillTimer(nullptr, timer);
  EndQuiet();
}

}  // namespace orvana::win
