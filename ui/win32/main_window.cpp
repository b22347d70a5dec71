// The frame: window class, pages, layout, font and the message handoff.
// Every message that means something to the program ends in a handler.
#include "ui/win32/main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include "app/platform/text_win.h"
#include "ui/win32/diagnostics_dialog.h"
#include "ui/win32/dpi.h"
#include "ui/win32/resource.h"

namespace orvana::win {
namespace {

// Parallel arrays: tab i shows pages_[i], which is built from template kPageIds[i] and titled
// kPageCaptions[i].
constexpr int kPageIds[3] = {IDD_PAGE_DATA, IDD_PAGE_SETTINGS, IDD_PAGE_ADVANCED};
constexpr const wchar_t* kPageCaptions[3] = {L"Data View", L"Settings", L"Advanced"};

}  // namespace

MainWindow::MainWindow(AppContext& app, RecordStore& store, ServiceClient& client, HINSTANCE instance)
    : app_(app), store_(store), client_(client), instance_(instance), cycle_(app, store, client, *this, gate_) {}

MainWindow::~MainWindow() {
  // WM_DESTROY clears hwnd_, so a frame that is already destroyed is not destroyed again.
  if (hwnd_) DestroyWindow(hwnd_);
}

bool MainWindow::Create() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &MainWindow::FrameProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kMainWindowClass;
  wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IDI_ORVANA));
  // The result is not checked; if the class is missing, CreateWindowExW fails and Create returns
  // false.
  RegisterClassExW(&wc);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  // this travels in lpCreateParams and is bound to the handle by FrameProc on WM_NCCREATE; Layout
  // later replaces the 640 by 480 size.
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kMainWindowClass, L"", style, CW_USEDEFAULT, CW_USEDEFAULT, 640,
                          480, nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;
  tab_ = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 10,
                         10, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TAB)), instance_, nullptr);
  for (int i = 0; i < 3; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(kPageCaptions[i]);
    TabCtrl_InsertItem(tab_, i, &item);
  }
  // Order matters: the tab font must be set before Layout, since TabCtrl_AdjustRect measures the
  // tabs with it, and the pages must exist before Layout reads page 0's size.
  ApplyFont();
  CreatePages();
  Layout();
  ShowPage(0);
  return true;
}

void MainWindow::CreatePages() {
  for (int i = 0; i < 3; ++i) {
    // Siblings of the tab control, not its children: their notifications
    // come to PageProc and from there to this window.
    pages_[i] = CreateDialogParamW(instance_, MAKEINTRESOURCEW(kPageIds[i]), hwnd_, &MainWindow::PageProc,
                                   reinterpret_cast<LPARAM>(this));
  }
  // Control searches the pages, so these calls only work once all three pages exist.
  grid_.Attach(Control(IDC_GRID));
  SetWindowSubclass(Control(IDC_INTERVAL), &MainWindow::ComboKeyProc, 1, reinterpret_cast<DWORD_PTR>(this));
  // Shows a fixed year-month-day hour:minute:second format, with quoted separators, whatever the
  // user's locale.
  SendMessageW(Control(IDC_DATE), DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"yyyy'-'MM'-'dd HH':'mm':'ss"));
  // 0 raises the user fields box to the edit control's maximum length.
  SendMessageW(Control(IDC_USERFIELDS), EM_SETLIMITTEXT, 0, 0);
}

// The frame takes the pages' size (dialog units, so font and DPI decide).
void MainWindow::Layout() {
  RECT page{};
  GetWindowRect(pages_[0], &page);
  // Only page 0 is measured; its size becomes the tab's display area, and TRUE turns that into the
  // whole tab control's rectangle.
  RECT display{0, 0, page.right - page.left, page.bottom - page.top};
  TabCtrl_AdjustRect(tab_, TRUE, &display);
  const int margin = ScaleForWindow(hwnd_, 6);
  const int tabW = display.right - display.left, tabH = display.bottom - display.top;
  RECT frame{0, 0, tabW + 2 * margin, tabH + 2 * margin};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  MoveWindow(tab_, margin, margin, tabW, tabH, TRUE);
  RECT inner{margin, margin, margin + tabW, margin + tabH};
  TabCtrl_AdjustRect(tab_, FALSE, &inner);
  // HWND_TOP puts each page above the tab control, its sibling, so the tab does not paint over it.
  for (HWND p : pages_)
    SetWindowPos(p, HWND_TOP, inner.left, inner.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void MainWindow::ApplyFont() {
  font_.reset(MessageFontForWindow(hwnd_));
  if (font_) SendMessageW(tab_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
}

void MainWindow::ShowPage(int index) {
  // An index outside 0..2, such as -1 from a tab control with no selection, hides all three pages.
  for (int i = 0; i < 3; ++i) ShowWindow(pages_[i], i == index ? SW_SHOW : SW_HIDE);
}

HWND MainWindow::Control(int id) const {
  // Pages are searched in order, so an id used on two pages resolves to the earlier one.
  for (HWND p : pages_) {
    if (!p) continue;
    if (HWND c = GetDlgItem(p, id)) return c;
  }
  return nullptr;
}

int MainWindow::RunMessageLoop() {
  MSG m;
  BOOL got;
  while ((got = GetMessageW(&m, nullptr, 0, 0)) > 0) {
    // IsDialogMessageW gives keyboard navigation, such as Tab and arrows, among the frame's
    // controls.
    if (hwnd_ && IsDialogMessageW(hwnd_, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // GetMessageW returns -1 on failure, which ends the loop with 1; a return of 0 means WM_QUIT,
  // whose wParam is the exit code.
  return got == 0 ? static_cast<int>(m.wParam) : 1;
}

void MainWindow::DoEvents() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));  // the main loop still has to see it
      return;
    }
    if (hwnd_ && IsDialogMessageW(hwnd_, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

LRESULT CALLBACK MainWindow::FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* self = static_cast<MainWindow*>(cs->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages before WM_NCCREATE, and any after WM_DESTROY has cleared hwnd_, go to DefWindowProcW.
  if (self && self->hwnd_ == hwnd) return self->OnFrameMessage(msg, wp, lp);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT MainWindow::OnFrameMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr->hwndFrom == tab_ && hdr->code == TCN_SELCHANGE) {
        const int page = TabCtrl_GetCurSel(tab_);
        ShowPage(page);
        SSTab1_Click(page);
      }
      return 0;
    }
    case WM_TIMER:
      if (wp == kTimer1) Timer1_Timer();
      return 0;
    case WM_CLOSE:
      // The close box only hides the window; the program lives on in the tray.
      if (!unloading_) ShowWindow(hwnd_, SW_HIDE);
      return 0;
    case WM_QUERYENDSESSION:
      // TRUE lets the session end; the unload happens on WM_ENDSESSION.
      return TRUE;
    case WM_ENDSESSION:
      // The process may end as soon as this returns: unload now.
      if (wp) Unload();
      return 0;
    case WM_DPICHANGED: {
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      // The rectangle Windows suggests for the new DPI is taken as it is, and then the tab font is
      // rebuilt.
      SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyFont();
      return 0;
    }
    case WM_SETTINGCHANGE:
      ApplyFont();
      return 0;
    case WM_DESTROY:
      hwnd_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd_, msg, wp, lp);
  }
}

INT_PTR CALLBACK MainWindow::PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, lp);
    // FALSE means the page sets no focus of its own; lp is this, kept for the messages that
    // follow.
    return FALSE;
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->OnPageMessage(hwnd, msg, wp, lp) : FALSE;
}

INT_PTR MainWindow::OnPageMessage(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      OnCommand(LOWORD(wp), HIWORD(wp));
      return TRUE;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (!OnNotify(page, *reinterpret_cast<NMHDR*>(lp), result)) return FALSE;
      // A dialog procedure returns its WM_NOTIFY result through DWLP_MSGRESULT, not through its
      // return value.
      SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
      return TRUE;
    }
    case WM_HSCROLL:
      // lp is the scroll bar's handle; only the page scroll bar is handled.
      if (reinterpret_cast<HWND>(lp) == Control(IDC_SCROLL)) OnScroll(LOWORD(wp));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lp) == Control(IDC_STATUS)) {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, statusRed_ ? RGB(255, 0, 0) : RGB(0, 0, 0));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // The returned brush paints the status label's background; its text is red while
        // statusRed_ is set.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void MainWindow::OnCommand(int id, int code) {
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_VALIDATE: cmd_validate_Click(); return;
      case IDC_RECORDS_FOLDER_CHANGE: cmdPathRecordsFolder_Click(); return;
      case IDC_LINK_FOLDER_CHANGE: cmdPathIniFolder_Click(); return;
      case IDC_AUTOSTART: chk_autostart_Click(); return;
      case IDC_OPEN_LOGFILE: cmdLogfile_Click(); return;
      case IDC_REQUEST: cmdRequest_Click(); return;
      default: break;
    }
    // Only a checked mode button reports, with its offset: IDC_FILE_MODE0 + 2 gives mode 2.
    if (id >= IDC_FILE_MODE0 && id <= IDC_FILE_MODE3 && Checked(id)) opt_file_Click(id - IDC_FILE_MODE0);
    return;
  }
  // Selection changes made with the mouse arrive here; key presses arrive through ComboKeyProc.
  if (id == IDC_INTERVAL && code == CBN_SELCHANGE) cb_request_timer_time_Click();
}

bool MainWindow::OnNotify(HWND, NMHDR& hdr, LRESULT& result) {
  if (hdr.idFrom != IDC_GRID) return false;
  switch (hdr.code) {
    case LVN_GETDISPINFOW:
      // grid_ supplies each cell's text on request.
      grid_.OnGetDispInfo(reinterpret_cast<NMLVDISPINFOW&>(hdr));
      return true;
    case LVN_ODFINDITEMW:
      result = -1;  // no type-ahead search in the grid
      return true;
    case NM_DBLCLK:
      // iItem is -1 for a double-click on empty space, and such clicks are ignored.
      if (reinterpret_cast<NMITEMACTIVATE&>(hdr).iItem >= 0) fgView_DblClick();
      return true;
    default:
      return false;
  }
}

// The scroll bar's arrows and track move the page number; a new value is
// HScroll1_Change, as the classic scroll bar's Change event was.
void MainWindow::OnScroll(int code) {
  HWND bar = Control(IDC_SCROLL);
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  GetScrollInfo(bar, SB_CTL, &si);
  int pos = si.nPos;
  switch (code) {
    case SB_LINELEFT: case SB_PAGELEFT: pos -= 1; break;
    // Page clicks step by one, just like the arrows.
    case SB_LINERIGHT: case SB_PAGERIGHT: pos += 1; break;
    case SB_LEFT: pos = si.nMin; break;
    case SB_RIGHT: pos = si.nMax; break;
    // The thumb also reports during a drag, so every page passed changes the view.
    case SB_THUMBPOSITION: case SB_THUMBTRACK: pos = si.nTrackPos; break;
    default: return;
  }
  // For example, with range 1..5 and the position at 5, a right arrow gives 6, which is clamped
  // back to 5; that equals nPos, so nothing changes and HScroll1_Change is not called.
  pos = pos < si.nMin ? si.nMin : (pos > si.nMax ? si.nMax : pos);
  if (pos == si.nPos) return;
  SetScrollPos(bar, SB_CTL, pos, TRUE);
  HScroll1_Change();
}

// Key-up in the interval box applies the choice too.
LRESULT CALLBACK MainWindow::ComboKeyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  // Default processing runs first, so the combo box's selection is already updated when the
  // handler reads it.
  const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
  if (msg == WM_KEYUP) reinterpret_cast<MainWindow*>(data)->cb_request_timer_time_Click();
  return r;
}

}  // namespace orvana::win
