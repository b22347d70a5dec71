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

  // Runs before the menu opens (the form brings its captions up to date).
  std::function<void()> beforeMenu;
  // The two items' captions ("Show"/"Hide", "Close").
  std::function<std::pair<std::wstring, std::wstring>()> captions;
  // A chosen command (IDM_SHOW or IDM_CLOSE).
  std::function<void(UINT)> onCommand;
  // The window that modal popups hang on (raised instead of a second menu).
  std::function<HWND()> activePopup;

 private:
  HWND owner_ = nullptr;
  UINT taskbarCreated_ = 0;
  bool added_ = false;
  int retries_ = 0;
  std::wstring tip_;
  OwnedIcon icon_;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  NOTIFYICONDATAW Data(UINT flags) const;
  bool AddOrModify();
  void LoadIconForDpi();
  void ShowMenu(POINT at);
};

}  // namespace orvana::win
