// The frame: window class, pages, layout, font and the message handoff.
// Every message that means something to the program ends in a form handler.
#include "ui/win32/win32_screen.h"

#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <memory>

#include "forms/control_id.h"
#include "forms/text_tone.h"
#include "ui/win32/dpi.h"
#include "ui/win32/resource.h"

namespace orvana::win {
namespace {

constexpr int kPageIds[3] = {IDD_PAGE_DATA, IDD_PAGE_SETTINGS, IDD_PAGE_ADVANCED};
constexpr const wchar_t* kPageCaptions[3] = {L"Data View", L"Settings", L"Advanced"};
constexpr int kRowsPerPage = 20;  // the records page's size

// The resource ids are the forms' control ids.
static_assert(IDC_TAB == static_cast<int>(ControlId::PageTabs));
static_assert(IDC_GRID == static_cast<int>(ControlId::RecordsGrid));
static_assert(IDC_STATUS == static_cast<int>(ControlId::StatusLabel));
static_assert(IDC_COUNTDOWN == static_cast<int>(ControlId::CountdownLabel));
static_assert(IDC_FILE_MODE3 == static_cast<int>(ControlId::ExportBothOption));
static_assert(IDC_INTERVAL == static_cast<int>(ControlId::IntervalBox));
static_assert(IDC_REQUEST == static_cast<int>(ControlId::RequestButton));
static_assert(IDM_CLOSE == static_cast<int>(ControlId::TrayCloseItem));
static_assert(IDC_EXPORTING_WORKSTATION == static_cast<int>(ControlId::ExportingWorkstationLabel));
static_assert(IDC_USERFIELDS == static_cast<int>(ControlId::UserFieldsBox));
static_assert(IDC_OPEN7 == static_cast<int>(ControlId::OpenPdfFolderButton));

uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace

COLORREF ToneColour(TextTone tone) {
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  if (tone == TextTone::Normal) return text;
  // A high-contrast scheme's colours are the user's choice: no red of ours.
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof(contrast);
  if (SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
      (contrast.dwFlags & HCF_HIGHCONTRASTON))
    return text;
  const uint32_t red = FailureRed(Rgb(GetSysColor(COLOR_BTNFACE)), Rgb(text));
  return RGB((red >> 16) & 0xFF, (red >> 8) & 0xFF, red & 0xFF);
}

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
  wc.hIcon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_ORVANA), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_ORVANA), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  RegisterClassExW(&wc);
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kMainWindowClass, L"", style, CW_USEDEFAULT, CW_USEDEFAULT, 640,
                          480, nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;
  dpi_ = DpiForWindow(hwnd_);
  tab_ = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 10,
                         10, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TAB)), instance_, nullptr);
  for (int i = 0; i < 3; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(kPageCaptions[i]);
    TabCtrl_InsertItem(tab_, i, &item);
  }
  CreatePages();
  ApplyDpi();
  // Where the natural size is more than the screen holds, the window starts
  // as large as the work area and wholly on it.
  const RECT work = WorkAreaOf(hwnd_);
  const SIZE start = MinimumWithin(minFrame_, work);
  RECT at{};
  GetWindowRect(hwnd_, &at);
  const int x = std::max<int>(work.left, std::min<int>(at.left, work.right - start.cx));
  const int y = std::max<int>(work.top, std::min<int>(at.top, work.bottom - start.cy));
  SetWindowPos(hwnd_, nullptr, x, y, start.cx, start.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // The focus is always drawn, also before the first key: a grid row or a
  // button that has it shows it.
  SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  ShowPage(0);
  return true;
}

void Win32Screen::CreatePages() {
  for (int i = 0; i < 3; ++i) {
    // Siblings of the tab control, not its children: their notifications
    // come to PageProc and from there to the form.
    HWND page = CreateDialogParamW(instance_, MAKEINTRESOURCEW(kPageIds[i]), hwnd_, &Win32Screen::PageProc,
                                   reinterpret_cast<LPARAM>(this));
    pages_[i] = page;
    if (!page) continue;
    RECT units{0, 0, 4, 8};
    MapDialogRect(page, &units);
    templateUnits_ = SIZE{units.right, units.bottom};
    RECT client{};
    GetClientRect(page, &client);
    templatePage_ = SIZE{client.right, client.bottom};
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(c, &r);
      MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
      places_[i].push_back({c, r});
      // A group box paints its frame and caption only. Transparent, it stays
      // in its page's clip region, so the page erases what lies inside it.
      wchar_t cls[16] = {};
      GetClassNameW(c, cls, 16);
      if (_wcsicmp(cls, L"Button") == 0 && (GetWindowLongPtrW(c, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
        SetWindowLongPtrW(c, GWL_EXSTYLE, GetWindowLongPtrW(c, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
    }
  }
  grid_.Attach(Control(IDC_GRID));
  SetWindowSubclass(Control(IDC_INTERVAL), &Win32Screen::ComboKeyProc, 1, reinterpret_cast<DWORD_PTR>(this));
  SendMessageW(Control(IDC_DATE), DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"yyyy'-'MM'-'dd HH':'mm':'ss"));
}

// One font for the tab strip and every page control, the message font at the
// window's DPI; the pages' places scale with its base units.
void Win32Screen::ApplyDpi() {
  font_.reset(MessageFontForDpi(dpi_));
  fontUnits_ = FontBaseUnits(font_.get());
  const WPARAM font = reinterpret_cast<WPARAM>(font_.get());
  SendMessageW(tab_, WM_SETFONT, font, TRUE);
  for (const auto& page : places_)
    for (const Placed& p : page) SendMessageW(p.hwnd, WM_SETFONT, font, TRUE);
  grid_.SetDpi(dpi_);
  grid_.FitColumns();
  ReloadIcons();

  const SIZE page = NaturalPageSize();
  RECT tab{0, 0, page.cx, page.cy};
  TabCtrl_AdjustRect(tab_, TRUE, &tab);
  const int margin = Scale(6, dpi_);
  const SIZE client{tab.right - tab.left + 2 * margin, tab.bottom - tab.top + 2 * margin};
  minFrame_ = FrameSizeForClient(client, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                                 static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_);
  Layout();
}

void Win32Screen::ReloadIcons() {
  auto load = [this](int size) {
    return static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_ORVANA), IMAGE_ICON, size, size, 0));
  };
  smallIcon_.reset(load(SystemMetricForDpi(SM_CXSMICON, dpi_)));
  bigIcon_.reset(load(SystemMetricForDpi(SM_CXICON, dpi_)));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
}

SIZE Win32Screen::NaturalPageSize() const {
  SIZE size{ScaleX(templatePage_.cx), ScaleY(templatePage_.cy)};
  // The grid grows until a whole page of records fits, header, horizontal
  // scroll bar and border included.
  HWND lv = Control(IDC_GRID);
  if (!lv) return size;
  RECT grid{};
  for (const Placed& p : places_[0])
    if (p.hwnd == lv) grid = p.rect;
  const int rowHeight = HIWORD(ListView_ApproximateViewRect(lv, -1, -1, 21)) -
                        HIWORD(ListView_ApproximateViewRect(lv, -1, -1, 1));
  const int row = rowHeight > 0 ? rowHeight / 20 : fontUnits_.cy + Scale(4, dpi_);
  RECT bounds{0, 0, 1000, 1000};
  WINDOWPOS header{};
  HDLAYOUT layout{&bounds, &header};
  Header_Layout(ListView_GetHeader(lv), &layout);
  const int needed = header.cy + kRowsPerPage * row + SystemMetricForDpi(SM_CYHSCROLL, dpi_) +
                     4 * SystemMetricForDpi(SM_CYBORDER, dpi_);
  const int placed = ScaleY(grid.bottom) - ScaleY(grid.top);
  if (needed > placed) size.cy += needed - placed;
  return size;
}

// The frame's client area goes to the tab control, its display area to the pages.
void Win32Screen::Layout() {
  if (!tab_ || !pages_[0]) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int margin = Scale(6, dpi_);
  const int tabW = std::max<int>(client.right - 2 * margin, 0), tabH = std::max<int>(client.bottom - 2 * margin, 0);
  MoveWindow(tab_, margin, margin, tabW, tabH, TRUE);
  RECT inner{margin, margin, margin + tabW, margin + tabH};
  TabCtrl_AdjustRect(tab_, FALSE, &inner);
  const SIZE size{std::max<int>(inner.right - inner.left, 0), std::max<int>(inner.bottom - inner.top, 0)};
  for (int i = 0; i < 3; ++i) {
    SetWindowPos(pages_[i], HWND_TOP, inner.left, inner.top, size.cx, size.cy, SWP_NOACTIVATE);
    LayoutPage(i, size);
  }
}

namespace {

// How a control follows the page's size beyond its natural one: boxes that
// hold paths, frames around them and the grid take the room, the buttons at
// their right end keep their distance from the page's right edge, and what
// lies below the grid keeps its distance from the bottom.
enum Follow : unsigned { kStays = 0, kWidens = 1, kMovesRight = 2, kGrowsDown = 4, kMovesDown = 8 };

unsigned FollowOf(int id) {
  switch (id) {
    case IDC_GRID: return kWidens | kGrowsDown;
    case IDC_STATUS: return kWidens | kMovesDown;
    case IDC_PAGE_LABEL: case IDC_SCROLL: case IDC_STATUS_CAPTION: case IDC_TIMER_CAPTION: case IDC_COUNTDOWN:
      return kMovesDown;
    case IDC_LOGIN_FRAME: case IDC_REGISTRY_FRAME: case IDC_FILE_MODE_FRAME: case IDC_LOG_FRAME:
    case IDC_REQUEST_FRAME: case IDC_RECORDS_FOLDER: case IDC_LINK_FOLDER: case IDC_LOGFILE:
    case IDC_EXPORTING_WORKSTATION: case IDC_FILE_MODE0: case IDC_FILE_MODE1: case IDC_FILE_MODE2:
    case IDC_FILE_MODE3:
      return kWidens;
    case IDC_VALIDATE: case IDC_RECORDS_FOLDER_CHANGE: case IDC_LINK_FOLDER_CHANGE: case IDC_OPEN_LOGFILE:
      return kMovesRight;
    default: return kStays;
  }
}

}  // namespace

// Every control keeps its place, scaled to the font, and follows the page's
// size as FollowOf says. A page smaller than its natural size (a work area
// too small for it) takes the room from the grid, which then scrolls.
void Win32Screen::LayoutPage(int index, SIZE size) {
  const int extraW = size.cx - ScaleX(templatePage_.cx), extraH = size.cy - ScaleY(templatePage_.cy);
  struct Move {
    HWND hwnd;
    RECT to;
  };
  std::vector<Move> moves;
  for (const Placed& p : places_[index]) {
    RECT r{ScaleX(p.rect.left), ScaleY(p.rect.top), ScaleX(p.rect.right), ScaleY(p.rect.bottom)};
    const unsigned follow = FollowOf(GetDlgCtrlID(p.hwnd));
    if (follow & kWidens) r.right = std::max<LONG>(r.right + extraW, r.left + 1);
    if (follow & kMovesRight) OffsetRect(&r, extraW, 0);
    if (follow & kGrowsDown) r.bottom = std::max<LONG>(r.bottom + extraH, r.top + 1);
    if (follow & kMovesDown) OffsetRect(&r, 0, extraH);
    RECT now{};
    GetWindowRect(p.hwnd, &now);
    MapWindowPoints(nullptr, pages_[index], reinterpret_cast<POINT*>(&now), 2);
    if (!EqualRect(&now, &r)) moves.push_back({p.hwnd, r});
  }
  if (moves.empty()) return;
  HDWP batch = BeginDeferWindowPos(static_cast<int>(moves.size()));
  for (const Move& m : moves)
    if (batch)
      batch = DeferWindowPos(batch, m.hwnd, nullptr, m.to.left, m.to.top, m.to.right - m.to.left,
                             m.to.bottom - m.to.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (batch) EndDeferWindowPos(batch);
  // The bits copied along with a moved control may be stale (the page
  // erased there, or a static laid out its text for another width): each
  // control that moved paints itself anew.
  for (const Move& m : moves) InvalidateRect(m.hwnd, nullptr, TRUE);
}

void Win32Screen::ShowPage(int index) {
  // The focus must not stay behind in a page that disappears.
  HWND focus = GetFocus();
  bool focusLeaves = false;
  for (int i = 0; i < 3; ++i)
    if (i != index && focus && IsChild(pages_[i], focus)) focusLeaves = true;
  ::ShowWindow(pages_[index], SW_SHOW);
  for (int i = 0; i < 3; ++i)
    if (i != index) ::ShowWindow(pages_[i], SW_HIDE);
  if (focusLeaves) {
    HWND first = GetNextDlgTabItem(pages_[index], nullptr, FALSE);
    SetFocus(first ? first : tab_);
  }
}

void Win32Screen::SwitchPage(int index) {
  TabCtrl_SetCurSel(tab_, index);
  ShowPage(index);
  if (form_) form_->OnPageChanged(static_cast<orvana::Page>(index));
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
  while ((got = GetMessageW(&m, nullptr, 0, 0)) > 0) RouteMessage(m);
  return got == 0 ? static_cast<int>(m.wParam) : 1;
}

void Win32Screen::RouteMessage(MSG& m) {
  if (HandleWindowKeys(m)) return;
  TranslateMessage(&m);
  DispatchMessageW(&m);
}

// The keys of the window as a whole: Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and
// Ctrl+PgUp turn the pages; Enter on the grid is the grid's (it opens the
// recording); everything else is dialog navigation across the pages.
bool Win32Screen::HandleWindowKeys(MSG& m) {
  if (!hwnd_ || (m.hwnd != hwnd_ && !IsChild(hwnd_, m.hwnd))) return false;
  if (m.message == WM_KEYDOWN && GetKeyState(VK_CONTROL) < 0) {
    int step = 0;
    if (m.wParam == VK_TAB) step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
    else if (m.wParam == VK_NEXT) step = 1;
    else if (m.wParam == VK_PRIOR) step = -1;
    if (step != 0) {
      SwitchPage((TabCtrl_GetCurSel(tab_) + step + 3) % 3);
      return true;
    }
  }
  if (m.message == WM_KEYDOWN && m.wParam == VK_RETURN && m.hwnd == Control(IDC_GRID)) return false;
  // Tab and Shift+Tab go the frame's own way (the tab strip first); the
  // dialog manager would walk the pages in their z-order.
  if (m.message == WM_KEYDOWN && m.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0 &&
      !(SendMessageW(m.hwnd, WM_GETDLGCODE, m.wParam, reinterpret_cast<LPARAM>(&m)) &
        (DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
    OnNextControl(GetKeyState(VK_SHIFT) < 0, 0);
    return true;
  }
  return IsDialogMessageW(hwnd_, &m) != FALSE;
}

// The Tab order of the window, as in a property sheet: the tab strip, then
// the controls of the page shown, then round again.
HWND Win32Screen::NextTabStop(HWND from, bool previous) const {
  const int index = TabCtrl_GetCurSel(tab_);
  HWND page = index >= 0 && index < 3 ? pages_[index] : nullptr;
  HWND first = page ? GetNextDlgTabItem(page, nullptr, FALSE) : nullptr;
  if (!first || !IsChild(page, first)) return tab_;
  HWND last = GetNextDlgTabItem(page, first, TRUE);
  if (!last || !IsChild(page, last)) last = first;
  if (!from || !IsChild(page, from)) return previous ? last : first;
  if (from == (previous ? first : last)) return tab_;
  HWND next = GetNextDlgTabItem(page, from, previous);
  return next && IsChild(page, next) ? next : tab_;
}

// The dialog manager asks the frame to move the focus (a label's mnemonic,
// Tab where it is the one to handle it): the frame does what a dialog would.
void Win32Screen::OnNextControl(WPARAM wp, LPARAM lp) {
  HWND target = LOWORD(lp) ? reinterpret_cast<HWND>(wp) : NextTabStop(GetFocus(), wp != 0);
  if (!target) return;
  SetFocus(target);
  if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
}

void Win32Screen::SaveFocus() {
  HWND focus = GetFocus();
  if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
}

// Back to the control that had the focus, or the first one of the page shown.
void Win32Screen::RestoreFocus() {
  if (!hwnd_ || !IsWindowVisible(hwnd_) || IsIconic(hwnd_)) return;
  HWND target = lastFocus_;
  if (!(target && IsWindow(target) && IsChild(hwnd_, target) && IsWindowVisible(target) && IsWindowEnabled(target))) {
    const int page = TabCtrl_GetCurSel(tab_);
    target = page >= 0 && page < 3 ? GetNextDlgTabItem(pages_[page], nullptr, FALSE) : nullptr;
    if (!target) target = tab_;
  }
  SetFocus(target);
}

void Win32Screen::RunOnWindowThread(std::function<void()> fn) {
  auto* owned = new std::function<void()>(std::move(fn));
  const HWND target = postTarget_.load();
  if (!target || !PostMessageW(target, kRunOnWindowThread, 0, reinterpret_cast<LPARAM>(owned))) delete owned;
}

LRESULT CALLBACK Win32Screen::FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<Win32Screen*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->hwnd_ = hwnd;
    self->postTarget_.store(hwnd);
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
      if (hdr->hwndFrom == tab_ && hdr->code == TCN_SELCHANGE) SwitchPage(TabCtrl_GetCurSel(tab_));
      return 0;
    }
    case WM_NEXTDLGCTL:
      OnNextControl(wp, lp);
      return 0;
    case WM_COMMAND:
      // The dialog manager's Enter and Esc: the frame has no default button,
      // so Enter presses the push button that has the focus, as Space
      // does; Esc is the close box.
      // (Wine's dialog manager names a focused default-styled button itself.)
      if (HWND from = reinterpret_cast<HWND>(lp); from && IsChild(hwnd_, from) && GetParent(from) != hwnd_)
        SendMessageW(GetParent(from), WM_COMMAND, wp, lp);
      else if (LOWORD(wp) == IDOK) PressFocusedButton();
      else if (LOWORD(wp) == IDCANCEL && form_ && !ending_) form_->OnCloseRequested(CloseReason::CloseBox);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) SaveFocus();
      else RestoreFocus();
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_SIZE:
      if (wp != SIZE_MINIMIZED) Layout();
      return 0;
    case WM_GETMINMAXINFO:
      if (minFrame_.cx > 0) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        const SIZE least = MinimumWithin(minFrame_, WorkAreaOf(hwnd_));
        info->ptMinTrackSize = POINT{least.cx, least.cy};
      }
      return 0;
    case WM_TIMER:
      if (wp == kTickTimerId && form_) form_->Tick();
      return 0;
    case kRunOnWindowThread: {
      std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lp));
      if (fn && *fn) (*fn)();
      return 0;
    }
    case WM_CLOSE:
      if (form_ && !ending_) form_->OnCloseRequested(CloseReason::CloseBox);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The process may end as soon as this returns: unload now. A request
      // in flight is cut and ended first, so the closing lines are written
      // before this returns.
      if (wp && form_) form_->OnCloseRequested(CloseReason::SessionEnd);
      return 0;
    case WM_DPICHANGED: {
      // The new DPI comes with the message; the window may not report it yet.
      dpi_ = HIWORD(wp) ? HIWORD(wp) : dpi_;
      ApplyDpi();
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      const SIZE least = MinimumWithin(minFrame_, WorkAreaOf(hwnd_));
      SetWindowPos(hwnd_, nullptr, r->left, r->top, std::max<int>(r->right - r->left, least.cx),
                   std::max<int>(r->bottom - r->top, least.cy), SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return 0;
    }
    case WM_SETTINGCHANGE:
      ApplyDpi();
      return 0;
    case WM_SYSCOLORCHANGE:
      // Only top-level windows are told; the common controls take their
      // colours from it, and the status text is drawn anew in the new ones.
      EnumChildWindows(
          hwnd_,
          [](HWND child, LPARAM) -> BOOL {
            SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);
            return TRUE;
          },
          0);
      RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      return 0;
    case WM_DESTROY:
      postTarget_.store(nullptr);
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
      const auto it = tones_.find(GetDlgCtrlID(reinterpret_cast<HWND>(lp)));
      if (it == tones_.end()) return FALSE;
      HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, ToneColour(it->second));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    default:
      return FALSE;
  }
}

void Win32Screen::PressFocusedButton() {
  HWND focus = GetFocus();
  if (!focus || !IsChild(hwnd_, focus) || !IsWindowEnabled(focus)) return;
  const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, 0, 0);
  if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) return;
  // The notification a click sends, to the page that owns the button.
  SendMessageW(GetParent(focus), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
               reinterpret_cast<LPARAM>(focus));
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
    case NM_SETFOCUS:
      grid_.OnFocus();
      return false;
    case LVN_ODFINDITEMW:
      result = -1;  // no type-ahead search in the grid
      return true;
    case LVN_ITEMACTIVATE:
      // A double-click on a row or Enter on the current one. A double-click
      // on the header or below the rows activates nothing.
      if (reinterpret_cast<NMITEMACTIVATE&>(hdr).iItem >= 0 && form_) form_->OpenSelectedRecording();
      return true;
    case NM_CUSTOMDRAW:
      result = grid_.OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW&>(hdr));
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
