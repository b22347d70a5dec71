// The screen's calls on the controls: texts, colours, checks, lists, the
// grid, the scroll bar, the date, the window, the tray, the timer, and the
// services (folder chooser, message box, shell, the recording dialog).
#include <windows.h>
#include <commctrl.h>

#include "app/platform/platform_win.h"
#include "app/platform/text_win.h"
#include "ui/win32/dialog_window.h"
#include "ui/win32/folder_picker.h"
#include "ui/win32/message_box.h"
#include "ui/win32/resource.h"
#include "ui/win32/win32_screen.h"

namespace orvana::win {

void Win32Screen::SetText(ControlId id, const std::string& text) {
  switch (id) {
    case ControlId::MainWindow:
      if (hwnd_) SetWindowTextW(hwnd_, to_wide(text).c_str());
      return;
    case ControlId::TrayShowItem: trayShowCaption_ = to_wide(text); return;
    case ControlId::TrayCloseItem: trayCloseCaption_ = to_wide(text); return;
    default:
      if (HWND c = Control(id)) {
        SetWindowTextW(c, to_wide(text).c_str());
        // The form's own text is no edit of the user's.
        wchar_t cls[16] = {};
        GetClassNameW(c, cls, 16);
        if (lstrcmpiW(cls, L"Edit") == 0) SendMessageW(c, EM_SETMODIFY, FALSE, 0);
      }
  }
}

std::string Win32Screen::Text(ControlId id) {
  switch (id) {
    case ControlId::TrayShowItem: return to_utf8(trayShowCaption_);
    case ControlId::TrayCloseItem: return to_utf8(trayCloseCaption_);
    default: break;
  }
  HWND c = id == ControlId::MainWindow ? hwnd_ : Control(id);
  if (!c) return {};
  const int n = static_cast<int>(SendMessageW(c, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = static_cast<int>(SendMessageW(c, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return to_utf8(text);
}

void Win32Screen::SetTextTone(ControlId id, TextTone tone) {
  tones_[static_cast<int>(id)] = tone;
  if (HWND c = Control(id)) InvalidateRect(c, nullptr, TRUE);
}

void Win32Screen::SetChecked(ControlId id, bool checked) {
  if (HWND c = Control(id)) SendMessageW(c, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Win32Screen::Checked(ControlId id) {
  HWND c = Control(id);
  return c && SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Screen::SetVisible(ControlId id, bool visible) {
  if (HWND c = Control(id)) ::ShowWindow(c, visible ? SW_SHOW : SW_HIDE);
}

void Win32Screen::SetEnabled(ControlId id, bool enabled) {
  if (HWND c = Control(id)) EnableWindow(c, enabled);
}

bool Win32Screen::HasFocus(ControlId id) {
  HWND c = Control(id);
  return c && GetFocus() == c;
}

bool Win32Screen::IsModified(ControlId id) {
  HWND c = Control(id);
  return c && SendMessageW(c, EM_GETMODIFY, 0, 0) != 0;
}

void Win32Screen::SetItems(ControlId id, const std::vector<std::string>& items) {
  HWND c = Control(id);
  if (!c) return;
  SendMessageW(c, CB_RESETCONTENT, 0, 0);
  for (const auto& item : items) SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_wide(item).c_str()));
}

void Win32Screen::SetSelection(ControlId id, int index) {
  if (id == ControlId::PageTabs) {
    TabCtrl_SetCurSel(tab_, index);
    ShowPage(index);
    return;
  }
  if (HWND c = Control(id)) SendMessageW(c, CB_SETCURSEL, index, 0);
}

int Win32Screen::Selection(ControlId id) {
  if (id == ControlId::PageTabs) return TabCtrl_GetCurSel(tab_);
  HWND c = Control(id);
  return c ? static_cast<int>(SendMessageW(c, CB_GETCURSEL, 0, 0)) : -1;
}

void Win32Screen::SetGridColumns(ControlId, const std::vector<std::string>& headers) { grid_.SetColumns(headers); }
void Win32Screen::SetGridRows(ControlId, const std::vector<std::vector<std::string>>& rows) { grid_.SetRows(rows); }
void Win32Screen::SetGridCurrentRow(ControlId, int row) { grid_.SetCurrentRow(row); }
int Win32Screen::GridCurrentRow(ControlId) { return grid_.CurrentRow(); }

void Win32Screen::SetScrollRange(ControlId id, int minimum, int maximum) {
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE;
  si.nMin = minimum;
  si.nMax = maximum;
  si.nPage = 1;
  SetScrollInfo(Control(id), SB_CTL, &si, TRUE);
}

void Win32Screen::SetScrollValue(ControlId id, int value) { SetScrollPos(Control(id), SB_CTL, value, TRUE); }
int Win32Screen::ScrollValue(ControlId id) { return GetScrollPos(Control(id), SB_CTL); }

// The picker's SYSTEMTIME carries the UTC wall time field by field; no zone
// conversion touches it, so the hour a daylight-saving switch skips is a
// value like any other.
void Win32Screen::SetDateTime(ControlId id, const DateTime& v) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(v.year);
  st.wMonth = static_cast<WORD>(v.month);
  st.wDay = static_cast<WORD>(v.day);
  st.wHour = static_cast<WORD>(v.hour);
  st.wMinute = static_cast<WORD>(v.minute);
  st.wSecond = static_cast<WORD>(v.second);
  SendMessageW(Control(id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

DateTime Win32Screen::GetDateTime(ControlId id) {
  SYSTEMTIME st{};
  // Anything but a valid value reads as none, which the request refuses.
  if (SendMessageW(Control(id), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID)
    return DateTime{0, 0, 0, 0, 0, 0};
  DateTime d;
  d.year = st.wYear;
  d.month = st.wMonth;
  d.day = st.wDay;
  d.hour = st.wHour;
  d.minute = st.wMinute;
  d.second = st.wSecond;
  return d;
}

void Win32Screen::ShowWindow() {
  if (!hwnd_) return;
  ::ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(hwnd_);
  // Where Windows keeps the window in the background, no activation
  // arrives to do this.
  RestoreFocus();
}

void Win32Screen::HideWindow() {
  SaveFocus();
  if (hwnd_) ::ShowWindow(hwnd_, SW_HIDE);
}

void Win32Screen::MinimizeWindow() {
  if (hwnd_) ::ShowWindow(hwnd_, SW_MINIMIZE);
}

bool Win32Screen::WindowVisible() { return hwnd_ && IsWindowVisible(hwnd_); }

bool Win32Screen::TrayAvailable() { return tray_.Added(); }

void Win32Screen::AddTrayIcon(const std::string& tip) {
  tray_.beforeMenu = [this] {
    if (form_) form_->OnTrayMenuOpening();
  };
  // The first letter of each caption is its access key ("&Show", "&Hide", "&Close").
  tray_.captions = [this] {
    const auto keyed = [](const std::wstring& caption) {
      return caption.find(L'&') == std::wstring::npos ? L"&" + caption : caption;
    };
    return std::make_pair(keyed(trayShowCaption_), keyed(trayCloseCaption_));
  };
  tray_.onCommand = [this](UINT cmd) {
    if (!form_) return;
    if (cmd == IDM_SHOW) form_->ToggleWindowFromTray();
    else if (cmd == IDM_CLOSE) form_->CloseFromTray();
  };
  tray_.activePopup = [this]() -> HWND {
    HWND top = hwnd_ ? GetLastActivePopup(hwnd_) : nullptr;
    return top != hwnd_ ? top : nullptr;
  };
  tray_.onBalloonClick = [this] {
    if (form_) form_->OnNotificationClicked();
  };
  tray_.Add(instance_, to_wide(tip));
}

void Win32Screen::RemoveTrayIcon() { tray_.Remove(); }

void Win32Screen::SetTrayLook(TrayLook look, const std::string& tip) {
  tray_.SetLook(look == TrayLook::Warning, to_wide(tip));
}

void Win32Screen::ShowNotification(const std::string& title, const std::string& text, bool warning) {
  tray_.ShowBalloon(to_wide(title), to_wide(text), warning);
}

void Win32Screen::StartTimer(int intervalMs) {
  if (hwnd_) SetTimer(hwnd_, kTickTimerId, static_cast<UINT>(intervalMs), nullptr);
}

void Win32Screen::StopTimer() {
  if (hwnd_) KillTimer(hwnd_, kTickTimerId);
}

std::string Win32Screen::BrowseFolder(const std::string& title) {
  if (browseFolderHook) return browseFolderHook();
  return PickFolder(hwnd_, to_wide(title).c_str());
}

void Win32Screen::MessageBox(const std::string& text, MessageKind kind, BoxSource source) {
  // A timed request's box while the user works in this window (typing,
  // perhaps): it must not take the keys meant for the box being typed in.
  const HWND front = GetForegroundWindow();
  const bool userHere = front && GetWindowThreadProcessId(front, nullptr) == GetCurrentThreadId();
  // Otherwise owned by the window on top (the dialog while one is open), even
  // when the main window is hidden, so no second modal can open beside it.
  ShowMessageBox(hwnd_ ? GetLastActivePopup(hwnd_) : nullptr, text, kind,
                 source == BoxSource::TimedRequest && userHere);
}

void Win32Screen::ShellOpen(const std::string& path) {
  if (shellOpenHook) shellOpenHook(path);
  else orvana::ShellOpen(path);
}

void Win32Screen::ShowDialog(DialogForm& dialog) {
  DialogWindow window(instance_, dialog);
  dialog_ = &window;
  window.ShowModal(hwnd_);
  dialog_ = nullptr;
}

void Win32Screen::CloseDialog() {
  if (dialog_) dialog_->Close();
}

void Win32Screen::EndProgram() {
  ending_ = true;
  tray_.Remove();
  if (hwnd_) DestroyWindow(hwnd_);  // WM_DESTROY ends the message loop
}

}  // namespace orvana::win
