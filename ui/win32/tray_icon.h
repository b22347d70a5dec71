#pragma once
// The notification-area icon and its owner: a hidden top-level tool window
// (not message-only, so the TaskbarCreated broadcast reaches it). The menu's
// captions and what its commands do belong to the form; this only shows it.
#include <windows.h>
#undef MessageBox  // names of the program's own methods
#undef RegDeleteValue

#include <functional>
#include <string>
#include <utility>

#include "ui/win32/win_handles.h"

namespace orvana::win {

inline constexpr UINT kTrayCallback = WM_APP + 1;
inline constexpr UINT kTrayId = 1;
inline constexpr wchar_t kTrayOwnerClass[] = L"OrvanaIF.TrayOwner";

class TrayIcon {
 public:
  TrayIcon() = default;
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Creates the owner window and adds the icon; false when the add failed
  // (a bounded retry timer keeps trying while the shell comes up).
  bool Add(HINSTANCE instance, const std::wstring& tip);
  void Remove();
  HWND Owner() const { return owner_; }
  bool Added() const { return added_; }
  bool Warning() const { return warning_; }

  // The normal icon or the one with the warning badge, and the tip (which
  // may hold a second line); sent at once with NIM_MODIFY.
  void SetLook(bool warning, const std::wstring& tip);
  // A balloon from the icon (NIF_INFO); `warning` picks its symbol.
  void ShowBalloon(const std::wstring& title, const std::wstring& text, bool warning);

  // Every Shell_NotifyIconW call goes through here; tests wrap it to see
  // what the shell was told.
  std::function<BOOL(DWORD, NOTIFYICONDATAW*)> notifyIcon = [](DWORD m, NOTIFYICONDATAW* d) {
    return Shell_NotifyIconW(m, d);
  };

  // Runs before the menu opens (the form brings its captions up to date).
  std::function<void()> beforeMenu;
  // The two items' captions ("Show"/"Hide", "Close").
  std::function<std::pair<std::wstring, std::wstring>()> captions;
  // A chosen command (IDM_SHOW or IDM_CLOSE).
  std::function<void(UINT)> onCommand;
  // The window that modal popups hang on (raised instead of a second menu).
  std::function<HWND()> activePopup;
  // The user clicked the balloon.
  std::function<void()> onBalloonClick;

 private:
  HWND owner_ = nullptr;
  UINT taskbarCreated_ = 0;
  bool added_ = false;
  int retries_ = 0;
  std::wstring tip_;
  OwnedIcon icon_;
  OwnedIcon warningIcon_;  // drawn from icon_ at its size
  bool warning_ = false;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  NOTIFYICONDATAW Data(UINT flags) const;
  bool AddOrModify();
  void LoadIconForDpi();
  HICON CurrentIcon() const;
  void ShowMenu(POINT at);
};

}  // namespace orvana::win
