#include "ui/win32/dialog_window.h"

#include "app/platform/text_win.h"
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
  form_.Detach();
  EndDialog(hwnd_, result);
}

void DialogWindow::SetText(ControlId id, const std::string& text) {
  if (!hwnd_) return;
  HWND target = id == ControlId::RecordingDialog ? hwnd_ : GetDlgItem(hwnd_, static_cast<int>(id));
  if (target) SetWindowTextW(target, to_wide(text).c_str());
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
      SendDlgItemMessageW(hwnd_, IDC_USERFIELDS, EM_SETLIMITTEXT, 0, 0);
      form_.Attach(*this);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      if (id == IDCANCEL || id == IDOK) End(id);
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
