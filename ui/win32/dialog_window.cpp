/*
 * Runs the IDD_DIAGNOSTICS template as a modal dialog that serves as a DialogForm's screen. On
 * WM_INITDIALOG the dialog is rescaled to the system message font, attached to the form and
 * centred on its owner. Button clicks go to form_.Press with the button's ControlId. Esc, the
 * close box or Close end the dialog through End, which detaches the form first. SetText and Text
 * address controls by ControlId, where ControlId::RecordingDialog means the dialog's own caption;
 * both do nothing or return "" while no dialog is open.
 */
#include "ui/win32/dialog_window.h"

#include <algorithm>

#include "app/platform/text_win.h"
#include "ui/win32/dpi.h"
#include "ui/win32/resource.h"

namespace orvana::win {
namespace {

std::string ControlText(HWND c) {
  if (!c) return {};
  const int n = GetWindowTextLengthW(c);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(c, text.data(), n + 1)));
  return to_utf8(text);
}

}  // namespace

void DialogWindow::ShowModal(HWND owner) {
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_DIAGNOSTICS), owner, &DialogWindow::Proc,
                  reinterpret_cast<LPARAM>(this));
  hwnd_ = nullptr;
}

void DialogWindow::Close() {
  if (hwnd_) End(IDCANCEL);
}

void DialogWindow::End(int result) {
  // The form is detached while hwnd_ still names the live dialog; EndDialog only marks the dialog
  // to end, and it is destroyed after the procedure returns.
  form_.Detach();
  EndDialog(hwnd_, result);
}

void DialogWindow::SetText(ControlId id, const std::string& text) {
  if (!hwnd_) return;
  HWND target = id == ControlId::RecordingDialog ? hwnd_ : GetDlgItem(hwnd_, static_cast<int>(id));
  if (!target) return;
  SetWindowTextW(target, to_wide(text).c_str());
  const int box = static_cast<int>(id);
  if (box >= IDC_PATH0 && box <= IDC_PATH2) {
    // A long path shows its end, the file name.
    const LPARAM end = GetWindowTextLengthW(target);
    SendMessageW(target, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(target, EM_SCROLLCARET, 0, 0);
  }
}

// Centred on the owner as long as it is on screen, else on the owner's work
// area (the main window may be hidden in the tray); always whole on screen.
void DialogWindow::CentreOnOwner() {
  HWND owner = GetWindow(hwnd_, GW_OWNER);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(owner ? owner : hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT area = monitor.rcWork;
  RECT around = area;
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &around);
  RECT self{};
  GetWindowRect(hwnd_, &self);
  const int w = self.right - self.left, h = self.bottom - self.top;
  int x = around.left + (around.right - around.left - w) / 2;
  int y = around.top + (around.bottom - around.top - h) / 2;
  // The position is clamped into the work area. For example, a 400-pixel dialog centred over an
  // owner spanning x 1700 to 2300 gets x 1800; with a work area ending at 1920 it is pulled back
  // to 1520.
  x = std::max<int>(area.left, std::min<int>(x, area.right - w));
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - h));
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DialogWindow::ApplyMessageFont() {
  const UINT dpi = DpiForWindow(hwnd_);
  font_.reset(MessageFontForDpi(dpi));
  if (!font_) return;
  RECT units{0, 0, 4, 8};
  MapDialogRect(hwnd_, &units);  // the template font's base units
  // MapDialogRect of 4 by 8 dialog units gives the template font's average character width and
  // height in pixels; a zero becomes 1 so the divisions below stay defined.
  const SIZE from{units.right > 0 ? units.right : 1, units.bottom > 0 ? units.bottom : 1};
  const SIZE to = FontBaseUnits(font_.get());
  // Each coordinate is scaled by the ratio of new to old base units: with an old width of 7 and a
  // new one of 9, a left edge at 70 moves to 90. Corners are scaled separately, so an edge shared
  // by two controls stays shared.
  const auto x = [&](LONG v) { return MulDiv(v, to.cx, from.cx); };
  const auto y = [&](LONG v) { return MulDiv(v, to.cy, from.cy); };
  const WPARAM font = reinterpret_cast<WPARAM>(font_.get());
  for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(c, &r);
    // Screen coordinates become dialog client coordinates, which is what SetWindowPos expects for
    // a child window.
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(c, nullptr, x(r.left), y(r.top), x(r.right) - x(r.left), y(r.bottom) - y(r.top),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(c, WM_SETFONT, font, TRUE);
  }
  RECT client{};
  GetClientRect(hwnd_, &client);
  // The frame is rebuilt from the scaled client size at the window's DPI, so the caption and
  // borders fit as well.
  const SIZE frame = FrameSizeForClient(SIZE{x(client.right), y(client.bottom)},
                                        static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                                        static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string DialogWindow::Text(ControlId id) {
  if (!hwnd_) return {};
  return ControlText(id == ControlId::RecordingDialog ? hwnd_ : GetDlgItem(hwnd_, static_cast<int>(id)));
}

INT_PTR CALLBACK DialogWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, lp);
    reinterpret_cast<DialogWindow*>(lp)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->OnMessage(msg, wp) : FALSE;
}

INT_PTR DialogWindow::OnMessage(UINT msg, WPARAM wp) {
  switch (msg) {
    case WM_INITDIALOG:
      // A limit of 0 lets the user fields box hold the edit control's maximum length.
      SendDlgItemMessageW(hwnd_, IDC_USERFIELDS, EM_SETLIMITTEXT, 0, 0);
      // Enter presses the first "OpenFile", as the dialog's default button.
      SendMessageW(hwnd_, DM_SETDEFID, IDC_OPEN0, 0);
      // Order matters: the controls are resized before the form fills them, and the window has its
      // final size before CentreOnOwner places it.
      ApplyMessageFont();
      form_.Attach(*this);
      CentreOnOwner();
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      // Esc and the close box close; Enter never does (it has its button).
      if (id == IDCANCEL) End(id);
      else if (id >= IDC_OPEN0 && id <= IDC_OPEN7 && HIWORD(wp) == BN_CLICKED) form_.Press(static_cast<ControlId>(id));
      return TRUE;
    }
    case WM_CLOSE:
      End(IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace orvana::win
