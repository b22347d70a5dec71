#include "ui/win32/tray_icon.h"

#include <commctrl.h>
#include <windowsx.h>

#include "ui/win32/resource.h"
#include "ui/win32/warning_icon.h"

namespace orvana::win {
namespace {

constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT kRetryMs = 2000;
constexpr int kMaxRetries = 30;  // the shell gets a minute to come up at logon

// szTip holds 128 WCHARs with the NUL; a cut never splits a surrogate pair.
template <std::size_t N>
void CopyTip(wchar_t (&dst)[N], const std::wstring& tip) {
  constexpr std::size_t kMax = N - 1;
  std::size_t n = tip.size() < kMax ? tip.size() : kMax;
  if (n == kMax && n < tip.size() && IS_HIGH_SURROGATE(tip[n - 1])) --n;
  tip.copy(dst, n);
  dst[n] = L'\0';
}

}  // namespace

TrayIcon::~TrayIcon() { Remove(); }

bool TrayIcon::Add(HINSTANCE instance, const std::wstring& tip) {
  tip_ = tip;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &TrayIcon::Proc;
  wc.hInstance = instance;
  wc.lpszClassName = kTrayOwnerClass;
  RegisterClassExW(&wc);
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  owner_ = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           instance, this);
  if (!owner_) return false;
  // An elevated process would otherwise never hear of a restarted taskbar.
  ChangeWindowMessageFilterEx(owner_, taskbarCreated_, MSGFLT_ALLOW, nullptr);
  LoadIconForDpi();
  if (!AddOrModify()) SetTimer(owner_, kRetryTimer, kRetryMs, nullptr);
  return added_;
}

void TrayIcon::Remove() {
  if (!owner_) return;
  NOTIFYICONDATAW d = Data(0);
  notifyIcon(NIM_DELETE, &d);
  added_ = false;
  HWND owner = owner_;
  owner_ = nullptr;
  DestroyWindow(owner);
}

NOTIFYICONDATAW TrayIcon::Data(UINT flags) const {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof(d);
  d.hWnd = owner_;
  d.uID = kTrayId;
  d.uFlags = flags;
  d.uCallbackMessage = kTrayCallback;
  d.hIcon = CurrentIcon();
  CopyTip(d.szTip, tip_);
  return d;
}

// NIM_ADD fails when the icon still exists (a DPI change also broadcasts
// TaskbarCreated); then NIM_MODIFY brings it up to date instead.
bool TrayIcon::AddOrModify() {
  NOTIFYICONDATAW d = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  if (notifyIcon(NIM_ADD, &d)) {
    d.uVersion = NOTIFYICON_VERSION_4;
    notifyIcon(NIM_SETVERSION, &d);
    added_ = true;
  } else {
    added_ = notifyIcon(NIM_MODIFY, &d) != FALSE;
  }
  return added_;
}

void TrayIcon::LoadIconForDpi() {
  HICON icon = nullptr;
  if (SUCCEEDED(LoadIconMetric(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_ORVANA), LIM_SMALL, &icon)))
    icon_.reset(icon);
  // Drawn again at the size just loaded, so the badge follows the DPI.
  warningIcon_.reset(DrawWarningIcon(icon_.get()));
}

HICON TrayIcon::CurrentIcon() const {
  if (warning_ && warningIcon_) return warningIcon_.get();
  return icon_.get();
}

void TrayIcon::SetLook(bool warning, const std::wstring& tip) {
  warning_ = warning;
  tip_ = tip;
  if (!owner_) return;
  NOTIFYICONDATAW d = Data(NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  notifyIcon(NIM_MODIFY, &d);
}

void TrayIcon::ShowBalloon(const std::wstring& title, const std::wstring& text, bool warning) {
  if (!owner_) return;
  NOTIFYICONDATAW d = Data(NIF_INFO);
  CopyTip(d.szInfoTitle, title);
  CopyTip(d.szInfo, text);
  d.dwInfoFlags = warning ? NIIF_WARNING : NIIF_INFO;
  notifyIcon(NIM_MODIFY, &d);
}

LRESULT CALLBACK TrayIcon::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<TrayIcon*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && self->owner_ == hwnd) return self->OnMessage(msg, wp, lp);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT TrayIcon::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == taskbarCreated_ && taskbarCreated_ != 0) {
    LoadIconForDpi();
    AddOrModify();
    return 0;
  }
  switch (msg) {
    case kTrayCallback:
      // Version 4: the event in LOWORD(lParam), the anchor point in wParam.
      // Releasing either button opens the menu: the left one arrives as
      // NIN_SELECT, the right one (and the keyboard) as WM_CONTEXTMENU.
      switch (LOWORD(lp)) {
        case NIN_SELECT:
        case NIN_KEYSELECT:
        case WM_CONTEXTMENU:
          ShowMenu(POINT{GET_X_LPARAM(wp), GET_Y_LPARAM(wp)});
          break;
        case NIN_BALLOONUSERCLICK:
          if (onBalloonClick) onBalloonClick();
          break;
        default:
          break;
      }
      return 0;
    case WM_TIMER:
      if (wp == kRetryTimer && (AddOrModify() || ++retries_ >= kMaxRetries)) KillTimer(owner_, kRetryTimer);
      return 0;
    default:
      return DefWindowProcW(owner_, msg, wp, lp);
  }
}

void TrayIcon::ShowMenu(POINT at) {
  // While a modal box is open, a tray click raises it instead of nesting a menu.
  if (activePopup) {
    if (HWND popup = activePopup()) {
      SetForegroundWindow(popup);
      return;
    }
  }
  if (beforeMenu) beforeMenu();
  const auto [show, close] = captions ? captions() : std::make_pair(std::wstring(L"&Show"), std::wstring(L"&Close"));
  OwnedMenu menu(CreatePopupMenu());
  AppendMenuW(menu.get(), MF_STRING, IDM_SHOW, show.c_str());
  AppendMenuW(menu.get(), MF_STRING, IDM_CLOSE, close.c_str());
  // As TrackPopupMenu's remarks prescribe: foreground first, WM_NULL after,
  // or the menu neither closes on an outside click nor opens a second time.
  SetForegroundWindow(owner_);
  const UINT cmd = static_cast<UINT>(TrackPopupMenuEx(menu.get(), TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                                       at.x, at.y, owner_, nullptr));
  PostMessageW(owner_, WM_NULL, 0, 0);
  if (cmd == 0) {
    NOTIFYICONDATAW d = Data(0);
    notifyIcon(NIM_SETFOCUS, &d);
    return;
  }
  if (onCommand) onCommand(cmd);
}

}  // namespace orvana::win
