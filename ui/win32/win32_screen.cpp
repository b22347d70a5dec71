// The frame: window class, pages, layout, font and the message handoff.
// Every message that means something to the program ends in a form handler.
#include "ui/win32/win32_screen.h"

#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include "forms/control_id.h"
#include "ui/win32/dpi.h"
#include "ui/win32/message_pump.h"
#include "ui/win32/resource.h"

namespace orvana::win {
namespace {

constexpr int kPageIds[3] = {IDD_PAGE_DATA, IDD_PAGE_SETTINGS, IDD_PAGE_ADVANCED};
constexpr const wchar_t* kPageCaptions[3] = {L"Data View", L"Settings", L"Advanced"};

// The resource ids are the forms' control ids.
static_assert(IDC_TAB == static_cast<int>(ControlId::PageTabs));
static_assert(IDC_GRID == static_cast<int>(ControlId::RecordsGrid));
static_assert(IDC_STATUS == static_cast<int>(ControlId::StatusLabel));
static_assert(IDC_COUNTDOWN == static_cast<int>(ControlId::CountdownLabel));
static_assert(IDC_FILE_MODE3 == static_cast<int>(ControlId::ExportBothOption));
static_assert(IDC_INTERVAL == static_cast<int>(ControlId::IntervalBox));
static_assert(IDC_REQUEST == static_cast<int>(ControlId::RequestButton));
static_assert(IDM_CLOSE == static_cast<int>(ControlId::TrayCloseItem));
static_assert(IDC_USERFIELDS == static_cast<int>(ControlId::UserFieldsBox));
static_assert(IDC_OPEN7 == static_cast<int>(ControlId::OpenPdfFolderButton));

}  // namespace

Win32Screen::~Win32Screen() {
  tray_.Remove();
  if (hwnd_) DestroyWindow(hwnd_);
}

bool Win32Screen::Create() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Win32Screen::FrameProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kMainWindowClass;
  wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IDI_ORVANA));
  RegisterClassExW(&wc);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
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
  ApplyFont();
  CreatePages();
  Layout();
  ShowPage(0);
  return true;
}

void Win32Screen::CreatePages() {
  for (int i = 0; i < 3; ++i) {
    // Siblings of the tab control, not its children: their notifications
    // come to PageProc and from there to the form.
    pages_[i] = CreateDialogParamW(instance_, MAKEINTRESOURCEW(kPageIds[i]), hwnd_, &Win32Screen::PageProc,
                                   reinterpret_cast<LPARAM>(this));
  }
  grid_.Attach(Control(IDC_GRID));
  SetWindowSubclass(Control(IDC_INTERVAL), &Win32Screen::ComboKeyProc, 1, reinterpret_cast<DWORD_PTR>(this));
  SendMessageW(Control(IDC_DATE), DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"yyyy'-'MM'-'dd HH':'mm':'ss"));
}

// The frame takes the pages' size (dialog units, so font and DPI decide).
void Win32Screen::Layout() {
  RECT page{};
  GetWindowRect(pages_[0], &page);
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
  for (HWND p : pages_) SetWindowPos(p, HWND_TOP, inner.left, inner.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Screen::ApplyFont() {
  font_.reset(MessageFontForWindow(hwnd_));
  if (font_) SendMessageW(tab_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
}

void Win32Screen::ShowPage(int index) {
  for (int i = 0; i < 3; ++i) ::ShowWindow(pages_[i], i == index ? SW_SHOW : SW_HIDE);
}

HWND Win32Screen::Control(int id) const {
  if (id == IDC_TAB) return tab_;
  for (HWND p : pages_) {
    if (!p) continue;
    if (HWND c = GetDlgItem(p, id)) return c;
  }
  return nullptr;
}

int Win32Screen::RunMessageLoop() {
  MSG m;
  BOOL got;
  while ((got = GetMessageW(&m, nullptr, 0, 0)) > 0) {
    if (hwnd_ && IsDialogMessageW(hwnd_, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return got == 0 ? static_cast<int>(m.wParam) : 1;
}

void Win32Screen::DoEvents() { PumpPendingMessages(hwnd_); }

LRESULT CALLBACK Win32Screen::FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<Win32Screen*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Screen*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && self->hwnd_ == hwnd) return self->OnFrameMessage(msg, wp, lp);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Win32Screen::OnFrameMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr->hwndFrom == tab_ && hdr->code == TCN_SELCHANGE) {
        const int page = TabCtrl_GetCurSel(tab_);
        ShowPage(page);
        if (form_) form_->OnPageChanged(static_cast<orvana::Page>(page));
      }
      return 0;
    }
    case WM_TIMER:
      if (wp == kTickTimerId && form_) form_->Tick();
      return 0;
    case WM_CLOSE:
      if (form_ && !ending_) form_->OnCloseRequested(CloseReason::CloseBox);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The process may end as soon as this returns: unload now.
      if (wp && form_) form_->OnCloseRequested(CloseReason::SessionEnd);
      return 0;
    case WM_DPICHANGED: {
      const RECT* r = reinterpret_cast<const RECT*>(lp);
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

INT_PTR CALLBACK Win32Screen::PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, lp);
    return FALSE;
  }
  auto* self = reinterpret_cast<Win32Screen*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->OnPageMessage(hwnd, msg, wp, lp) : FALSE;
}

INT_PTR Win32Screen::OnPageMessage(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      OnCommand(LOWORD(wp), HIWORD(wp));
      return TRUE;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (!OnNotify(*reinterpret_cast<NMHDR*>(lp), result)) return FALSE;
      SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
      return TRUE;
    }
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lp) == Control(IDC_SCROLL)) OnScroll(LOWORD(wp));
      return TRUE;
    case WM_CTLCOLORSTATIC: {
      const auto it = colours_.find(GetDlgCtrlID(reinterpret_cast<HWND>(lp)));
      if (it == colours_.end()) return FALSE;
      HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, it->second);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    default:
      return FALSE;
  }
}

void Win32Screen::OnCommand(int id, int code) {
  if (!form_) return;
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_VALIDATE: form_->ValidateLogin(); return;
      case IDC_RECORDS_FOLDER_CHANGE: form_->ChooseRecordsFolder(); return;
      case IDC_LINK_FOLDER_CHANGE: form_->ChooseLinkFolder(); return;
      case IDC_AUTOSTART: form_->OnAutostartToggled(); return;
      case IDC_OPEN_LOGFILE: form_->OpenLogFile(); return;
      case IDC_REQUEST: form_->RequestChosenWeek(); return;
      default: break;
    }
    // An option button reports the click that selected it.
    if (id >= IDC_FILE_MODE0 && id <= IDC_FILE_MODE3 && Checked(static_cast<ControlId>(id)))
      form_->OnExportModeChosen(static_cast<ExportMode>(id - IDC_FILE_MODE0));
    return;
  }
  if (id == IDC_INTERVAL && code == CBN_SELCHANGE) form_->OnIntervalChosen();
}

bool Win32Screen::OnNotify(NMHDR& hdr, LRESULT& result) {
  if (hdr.idFrom != IDC_GRID) return false;
  switch (hdr.code) {
    case LVN_GETDISPINFOW:
      grid_.OnGetDispInfo(reinterpret_cast<NMLVDISPINFOW&>(hdr));
      return true;
    case LVN_ODFINDITEMW:
      result = -1;  // no type-ahead search in the grid
      return true;
    case NM_DBLCLK:
      if (reinterpret_cast<NMITEMACTIVATE&>(hdr).iItem >= 0 && form_) form_->OpenSelectedRecording();
      return true;
    default:
      return false;
  }
}

// The arrows and the track move the scroll bar as the control itself would;
// the new value is OnPageScrolled.
void Win32Screen::OnScroll(int code) {
  HWND bar = Control(IDC_SCROLL);
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  GetScrollInfo(bar, SB_CTL, &si);
  int pos = si.nPos;
  switch (code) {
    case SB_LINELEFT: case SB_PAGELEFT: pos -= 1; break;
    case SB_LINERIGHT: case SB_PAGERIGHT: pos += 1; break;
    case SB_LEFT: pos = si.nMin; break;
    case SB_RIGHT: pos = si.nMax; break;
    case SB_THUMBPOSITION: case SB_THUMBTRACK: pos = si.nTrackPos; break;
    default: return;
  }
  pos = pos < si.nMin ? si.nMin : (pos > si.nMax ? si.nMax : pos);
  if (pos == si.nPos) return;
  SetScrollPos(bar, SB_CTL, pos, TRUE);
  if (form_) form_->OnPageScrolled();
}

// Key-up in the interval box applies the choice too.
LRESULT CALLBACK Win32Screen::ComboKeyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
  auto* self = reinterpret_cast<Win32Screen*>(data);
  if (msg == WM_KEYUP && self->form_) self->form_->OnIntervalTyped();
  return r;
}

}  // namespace orvana::win
