// What the core asks of the window (message boxes, status line, countdown,
// records page, date, timer), done with Win32 calls on the controls.
#include <commctrl.h>

#include <exception>

#include "app/platform/platform_win.h"
#include "app/platform/text_win.h"
#include "store/record_store.h"
#include "ui/win32/main_window.h"
#include "ui/win32/message_box.h"
#include "ui/win32/resource.h"

namespace orvana::win {

void MainWindow::SetText(int id, const std::string& text) {
  if (HWND c = Control(id)) SetWindowTextW(c, to_wide(text).c_str());
}

// The buffer has room for the terminator. WM_GETTEXT returns the count it copied, and resizing to
// that count drops the NUL. A missing control gives an empty string.
std::string MainWindow::Text(int id) const {
  HWND c = Control(id);
  if (!c) return {};
  const int n = static_cast<int>(SendMessageW(c, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = static_cast<int>(SendMessageW(c, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return to_utf8(text);
}

bool MainWindow::Checked(int id) const {
  HWND c = Control(id);
  // A missing control counts as unchecked.
  return c && SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::SetChecked(int id, bool on) {
  if (HWND c = Control(id)) SendMessageW(c, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainWindow::SetVisible(int id, bool on) {
  if (HWND c = Control(id)) ShowWindow(c, on ? SW_SHOW : SW_HIDE);
}

// ---- UiPort ---------------------------------------------------------------

void MainWindow::MessageBox(const std::string& text) {
  // Owned by the window on top (the dialog while one is open), even when the
  // main window is hidden, so a second modal cannot open beside it.
  HWND owner = hwnd_ ? GetLastActivePopup(hwnd_) : nullptr;
  ShowMessageBox(owner, text);
}

void MainWindow::ShellOpen(const std::string& path) {
  if (shellOpenHook) {
    shellOpenHook(path);
    return;
  }
  orvana::ShellOpen(path);
}

// ---- RequestView ----------------------------------------------------------

void MainWindow::SetStatus(const std::string& text, StatusColour colour) {
  // statusRed_ is kept for painting the status text. Invalidating the control repaints it in the
  // new colour.
  statusRed_ = colour == StatusColour::Red;
  SetText(IDC_STATUS, text);
  InvalidateRect(Control(IDC_STATUS), nullptr, TRUE);
}

void MainWindow::SetCountdownText(const std::string& text) { SetText(IDC_COUNTDOWN, text); }
void MainWindow::SetRequestCaption(const std::string& caption) { SetText(IDC_REQUEST, caption); }
void MainWindow::SetPageLabel(const std::string& text) { SetText(IDC_PAGE_LABEL, text); }

int32_t MainWindow::ScrollValue() { return GetScrollPos(Control(IDC_SCROLL), SB_CTL); }

int32_t MainWindow::ScrollMax() {
  // lo and hi start at 1, so a failed GetScrollRange reports a maximum of 1.
  int lo = 1, hi = 1;
  GetScrollRange(Control(IDC_SCROLL), SB_CTL, &lo, &hi);
  return hi;
}

void MainWindow::ShowRecordsPage(int32_t page) {
  RecordsPage p;
  try {
    // A failed query is logged and treated as an empty page, which hides the grid.
    p = store_.QueryRecordsPage(page);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In ShowRecordsPage: ") + e.what());
    p = RecordsPage{};
  }
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
  si.nMin = 1;
  // With records present, positions run 1..pageCount and nPage 1 makes each position one page; 5
  // pages give positions 1..5. With no records (maxId 0) the range is 1..1.
  si.nMax = p.maxId != 0 ? p.pageCount : 1;
  si.nPage = 1;
  si.nPos = page;
  SetScrollInfo(Control(IDC_SCROLL), SB_CTL, &si, TRUE);
  const bool any = p.maxId != 0;
  // The grid is refilled only when records exist. Otherwise it is hidden along with the scroll bar
  // and label.
  if (any) grid_.Fill(p);
  SetVisible(IDC_GRID, any);
  SetVisible(IDC_SCROLL, any);
  SetVisible(IDC_PAGE_LABEL, any);
}

DateTime MainWindow::PickedDate() {
  SYSTEMTIME st{};
  // A control without a valid date leaves st zeroed, so every field of the result is 0.
  SendMessageW(Control(IDC_DATE), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
  DateTime d;
  d.year = st.wYear;
  d.month = st.wMonth;
  d.day = st.wDay;
  d.hour = st.wHour;
  d.minute = st.wMinute;
  d.second = st.wSecond;
  return d;
}

void MainWindow::ShowSettingsValues(const std::string& recordsFolder, const std::string& linkFolder,
                                    int16_t fileMode) {
  SetText(IDC_RECORDS_FOLDER, recordsFolder);
  SetText(IDC_LINK_FOLDER, linkFolder);
  // The folder boxes are set even when the file mode is out of range; only the radio buttons are
  // left alone.
  if (fileMode < 0 || fileMode > 3) return;
  const int id = IDC_FILE_MODE0 + fileMode;
  // Read before CheckRadioButton, which would make the button checked.
  const bool changed = !Checked(id);
  CheckRadioButton(Page(1), IDC_FILE_MODE0, IDC_FILE_MODE3, id);
  // Selecting another button runs its handler, as a click would.
  if (changed) opt_file_Click(fileMode);
}

void MainWindow::SetTimerEnabled(bool enabled) {
  if (!hwnd_) return;
  // Ticks every 1000 ms. SetTimer with the same id on the same window replaces the running timer
  // rather than adding one.
  if (enabled) SetTimer(hwnd_, kTimer1, 1000, nullptr);
  else KillTimer(hwnd_, kTimer1);
}

}  // namespace orvana::win
