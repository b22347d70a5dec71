// The Windows window in this process, driven by control ids and window
// messages: visibility at start, the timed export, the manual request,
// paging, the interval box, "Validate", the diagnostics dialog, the tray
// icon and menu, the close box and "Close".
#include "window_fixture.h"
// After the fixture, which settles the Windows header's A/W names.
#include <commctrl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <set>
#include <thread>
#include <tuple>
#include <shlobj.h>
#include <shobjidl.h>

#include <sqlite3.h>

#include "app/core_api.h"
#include "app/platform/text_win.h"
#include "paced_service.h"
#include "ui/win32/dpi.h"
#include "ui/win32/resource.h"
#include "ui/win32/tray_icon.h"
#include "ui/win32/warning_icon.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

const DWORD kSelf = GetCurrentProcessId();

std::string Ini(const fs::path& file, const wchar_t* section, const wchar_t* key) {
  wchar_t buf[1024] = {};
  GetPrivateProfileStringW(section, key, L"", buf, 1024, file.wstring().c_str());
  return WideToUtf8(buf);
}

std::wstring ShortcutTarget(const fs::path& lnk) {
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  std::wstring target;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(lnk.wstring().c_str(), STGM_READ))) {
    wchar_t path[MAX_PATH * 2] = {};
    if (SUCCEEDED(link->GetPath(path, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) target = path;
  }
  if (file) file->Release();
  if (link) link->Release();
  return target;
}

fs::path FirstWith(const fs::path& dir, const std::string& ext) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ext) return e.path();
  return {};
}

std::wstring GridText(HWND lv, int row, int column, int room) {
  std::wstring buf(static_cast<std::size_t>(room), L'#');
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buf.data();
  item.cchTextMax = room;
  const int n = static_cast<int>(SendMessageW(lv, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)));
  return std::wstring(item.pszText, static_cast<std::size_t>(n));
}

using MainWindowWin = WindowFixture;

// A key message as the window's own loop handles it.
void Key(win::Win32Screen& screen, UINT message, WPARAM key, LPARAM flags = 0) {
  MSG m{};
  m.hwnd = GetFocus();
  m.message = message;
  m.wParam = key;
  m.lParam = flags;
  screen.RouteMessage(m);
  Pump();
}
constexpr LPARAM kAltDown = 1 << 29;

// Keys held down for GetKeyState while a case runs.
class HeldKeys {
 public:
  explicit HeldKeys(std::initializer_list<int> keys) {
    GetKeyboardState(saved_);
    BYTE now[256];
    std::copy(std::begin(saved_), std::end(saved_), now);
    for (int k : keys) now[k] = 0x80;
    SetKeyboardState(now);
  }
  ~HeldKeys() { SetKeyboardState(saved_); }

 private:
  BYTE saved_[256];
};

// Every control of every page lies inside the frame's client area.
std::vector<std::string> ControlsOutsideTheClientArea(win::Win32Screen& screen) {
  RECT client{};
  GetClientRect(screen.Hwnd(), &client);
  MapWindowPoints(screen.Hwnd(), nullptr, reinterpret_cast<POINT*>(&client), 2);
  std::vector<std::string> outside;
  auto check = [&](HWND c) {
    RECT r{};
    GetWindowRect(c, &r);
    if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom)
      outside.push_back(std::to_string(GetDlgCtrlID(c)));
  };
  check(screen.Control(IDC_TAB));
  for (int page = 0; page < 3; ++page)
    for (HWND c = GetWindow(screen.Page(page), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) check(c);
  return outside;
}

// Each column at least the minimum and wider than its header and its widest cell.
void ExpectColumnsFitTheirTexts(HWND lv, int minimum) {
  HWND header = ListView_GetHeader(lv);
  const int columns = Header_GetItemCount(header);
  ASSERT_GT(columns, 5);
  for (int c = 0; c < columns; ++c) {
    wchar_t name[64] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = name;
    item.cchTextMax = 64;
    Header_GetItem(header, c, &item);
    int widest = ListView_GetStringWidth(lv, name);
    std::wstring widestText = name;
    for (int r = 0; r < ListView_GetItemCount(lv); ++r) {
      const std::wstring cell = GridText(lv, r, c, 1024);
      if (ListView_GetStringWidth(lv, cell.c_str()) > widest) {
        widest = ListView_GetStringWidth(lv, cell.c_str());
        widestText = cell;
      }
    }
    const int width = ListView_GetColumnWidth(lv, c);
    EXPECT_GE(width, minimum) << WideToUtf8(name);
    EXPECT_GT(width, widest) << WideToUtf8(name) << ": " << WideToUtf8(widestText);
  }
}

std::string PerDpi(const std::string& name, UINT dpi) {
  return dpi == 96 ? name + ".png" : name + "-" + std::to_string(dpi) + "dpi.png";
}

TEST_F(MainWindowWin, ConfiguredStartsHiddenWithTheTrayIcon) {
  Configure("0");
  Load();
  EXPECT_FALSE(IsWindowVisible(screen->Hwnd()));
  EXPECT_EQ(WindowText(screen->Hwnd()), L"OrvanaIF V1.0.2");
  EXPECT_TRUE(screen->Tray().Added());
  EXPECT_NE(FirstTopLevel(win::kTrayOwnerClass, kSelf, false), nullptr);
  const auto log = LogMessages(LogFile());
  EXPECT_NE(std::find(log.begin(), log.end(), "OrvanaIF Starting Gui-Element HIDDEN"), log.end());
  EXPECT_EQ(Text(IDC_COUNTDOWN), "- - -");
}

TEST_F(MainWindowWin, UnconfiguredStartsVisible) {
  Load();
  EXPECT_TRUE(IsWindowVisible(screen->Hwnd()));
  const auto log = LogMessages(LogFile());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "OrvanaIF Starting Gui-Element VISIBLE, due to missing configuration data."),
            log.end());
}

TEST_F(MainWindowWin, TheTimerExportsTheStandinsRecordings) {
  Configure("1");
  Load();
  HWND lv = Control(IDC_GRID);
  ASSERT_TRUE(WaitUntil([&] { return ListView_GetItemCount(lv) > 0; }, 60s)) << "no rows after the timed request";
  EXPECT_NE(Text(IDC_STATUS).find("Request successful"), std::string::npos) << Text(IDC_STATUS);

  const fs::path pdf = FirstWith(records / "Orvana" / "PDF", ".pdf");
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(ReadBytes(pdf).rfind("%PDF", 0), 0u);
  const fs::path ini = FirstWith(links, ".ini");
  ASSERT_FALSE(ini.empty());
  const fs::path lnk = FirstWith(links, ".lnk");
  ASSERT_FALSE(lnk.empty());
  // Both read back through Windows' own readers.
  const std::string pdfInIni = Ini(ini, L"Files", L"Pdf");
  EXPECT_EQ(PathOf(pdfInIni).parent_path(), pdf.parent_path()) << pdfInIni;
  EXPECT_EQ(Ini(ini, L"sdiidType", L"Name"), "Typ");
  const std::wstring target = ShortcutTarget(lnk);
  EXPECT_NE(target.find(L".pdf"), std::wstring::npos) << WideToUtf8(target);

  // The rows in data.db, newest first in the grid; the list view's text
  // request honours the caller's buffer size.
  RecordStore reader(app);
  ASSERT_TRUE(reader.OpenReadConnection());
  const int32_t maxId = reader.GetMaxRecordId();
  reader.CloseReadConnection();
  EXPECT_EQ(maxId, CountFiles(records / "Orvana" / "PDF", ".pdf"));
  EXPECT_EQ(GridText(lv, 0, 0, 64), std::to_wstring(maxId));
  const std::wstring cut = GridText(lv, 0, 0, 2);
  EXPECT_EQ(cut.size(), 1u);
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), 0);
  EXPECT_EQ(Text(IDC_PAGE_LABEL), "Page 1 of 1");
}

TEST_F(MainWindowWin, ManualRequestForAChosenWeek) {
  Configure("0");
  Load();
  SelectTab(2);
  EXPECT_TRUE(GetWindowLongW(screen->Page(2), GWL_STYLE) & WS_VISIBLE);
  SYSTEMTIME st{};
  st.wYear = 2020;
  st.wMonth = 11;
  st.wDay = 16;
  SendMessageW(Control(IDC_DATE), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  // The worker asks while the window runs on; the caption comes back at the end.
  ASSERT_TRUE(StartRequest()) << Text(IDC_REQUEST);
  EXPECT_NE(Text(IDC_STATUS).find("Request successful"), std::string::npos) << Text(IDC_STATUS);
  EXPECT_GT(ListView_GetItemCount(Control(IDC_GRID)), 0);
  const auto log = LogMessages(LogFile());
  bool executed = false;
  for (const auto& l : log) executed = executed || l.rfind(" Request (manually) executed.", 0) == 0;
  EXPECT_TRUE(executed);
}

// The picker carries the UTC wall time field by field, with no local time
// between: the hour Berlin's spring switch skips and the hour its autumn
// switch repeats come back as they were set, and are what is shown.
TEST_F(MainWindowWin, ThePickerKeepsAUtcWallTimeOfADaylightSavingSwitch) {
  Configure("0");
  Load();
  SelectTab(2);
  for (const DateTime t : {DateTime{2026, 3, 29, 2, 30, 0}, DateTime{2026, 10, 25, 2, 30, 0}}) {
    SCOPED_TRACE(FormatIsoDateTime(t));
    screen->SetDateTime(ControlId::WeekStartPicker, t);
    EXPECT_TRUE(screen->GetDateTime(ControlId::WeekStartPicker) == t);
    EXPECT_EQ(Text(IDC_DATE), FormatIsoDateTime(t));
  }
}

TEST_F(MainWindowWin, PagingThroughMoreThanOnePage) {
  Configure("0");
  Load();
  SelectTab(2);
  ASSERT_TRUE(StartRequest());
  // More rows than the stand-in hands out: copies of its recordings.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Utf8Of(DataFolder() / "data.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 12) "
                         "INSERT INTO trecords (torsoid) SELECT t.torsoid || '-' || n.x FROM trecords t, n;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  ASSERT_TRUE(StartRequest());  // the page is rebuilt after every request

  RecordStore reader(app);
  ASSERT_TRUE(reader.OpenReadConnection());
  const int32_t maxId = reader.GetMaxRecordId();
  reader.CloseReadConnection();
  ASSERT_GT(maxId, 40);
  const int pages = (maxId + 19) / 20;
  EXPECT_EQ(Text(IDC_PAGE_LABEL), "Page 1 of " + std::to_string(pages));
  HWND bar = Control(IDC_SCROLL);
  SendMessageW(screen->Page(0), WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(Text(IDC_PAGE_LABEL), "Page 2 of " + std::to_string(pages));
  EXPECT_EQ(GridText(Control(IDC_GRID), 0, 0, 16), std::to_wstring(maxId - 20));
  SendMessageW(screen->Page(0), WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(Text(IDC_PAGE_LABEL), "Page " + std::to_string(pages) + " of " + std::to_string(pages));
}

TEST_F(MainWindowWin, IntervalChoiceGoesToTheRegistry) {
  Configure("0");
  Load();
  HWND combo = Control(IDC_INTERVAL);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  SendMessageW(combo, CB_SETCURSEL, 3, 0);  // "30"
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(IDC_INTERVAL, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(GetSetting(app, "request_timer_time", ""), "30");
  // A key-up applies the choice too.
  SendMessageW(combo, CB_SETCURSEL, 1, 0);  // "10"
  SendMessageW(combo, WM_KEYUP, VK_UP, 0);
  EXPECT_EQ(GetSetting(app, "request_timer_time", ""), "10");
  const auto log = LogMessages(LogFile());
  EXPECT_NE(std::find(log.begin(), log.end(), " Request Timer changed manually to: 30"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), " Request Timer changed manually to: 10"), log.end());
}

TEST_F(MainWindowWin, ValidateWithAGoodAndABadLogin) {
  Configure("0");
  Load();
  SelectTab(1);
  std::string good, bad;
  // The check runs on the request's worker; its box follows on this thread
  // once the answer is in, so the window's loop runs until the check ends.
  const auto validate = [&] {
    Click(IDC_VALIDATE);
    EXPECT_FALSE(IsWindowEnabled(Control(IDC_VALIDATE))) << "greyed out while the check runs";
    EXPECT_TRUE(WaitUntil([&] { return !form->Cycle().Running(); }, 60s));
  };
  WhileDriving(validate,
               [&] {
                 if (HWND box = WaitForDialog(kSelf, L"OrvanaIF")) {
                   good = MessageBoxText(box);
                   PressButton(box, IDOK);
                 }
               },
               kSelf);
  EXPECT_EQ(good.rfind("200, ", 0), 0u) << good;
  EXPECT_NE(Text(IDC_STATUS).find("User validation successful"), std::string::npos);

  SetWindowTextW(Control(IDC_PASSWORD), L"wrong");
  WhileDriving(validate,
               [&] {
                 if (HWND box = WaitForDialog(kSelf, L"OrvanaIF")) {
                   bad = MessageBoxText(box);
                   PressButton(box, IDOK);
                 }
               },
               kSelf);
  EXPECT_FALSE(bad.empty());
  EXPECT_NE(bad, good);
  EXPECT_NE(Text(IDC_STATUS).find("User validation failure"), std::string::npos) << Text(IDC_STATUS);
}

TEST_F(MainWindowWin, DiagnosticsDialogRecreatesTheIniFile) {
  Configure("0");
  Load();
  SelectTab(2);
  ASSERT_TRUE(StartRequest());
  HWND lv = Control(IDC_GRID);
  ASSERT_GT(ListView_GetItemCount(lv), 0);
  const fs::path ini = FirstWith(links, ".ini");
  ASSERT_FALSE(ini.empty());
  SelectTab(0);

  std::string shownPath, created, pathAfter;
  LOGFONTW dialogFont{};
  std::vector<int> dialogOutside;
  RECT row{};
  ListView_GetItemRect(lv, 0, &row, LVIR_LABEL);
  const UINT dpi = screen->Dpi();
  WhileDriving(
      [&] { SendMessageW(lv, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(row.left + 4, (row.top + row.bottom) / 2)); },
      [&] {
        HWND dialog = WaitForDialog(kSelf, L"Name des Dialogfeldes");
        if (!dialog) return;
        shownPath = WindowTextUtf8(GetDlgItem(dialog, IDC_PATH0));
        DWORD_PTR font = 0;
        SendMessageTimeoutW(GetDlgItem(dialog, IDC_PATH0), WM_GETFONT, 0, 0, SMTO_ABORTIFHUNG, 5000, &font);
        GetObjectW(reinterpret_cast<HFONT>(font), sizeof(dialogFont), &dialogFont);
        RECT client{};
        GetClientRect(dialog, &client);
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
          RECT r{};
          GetWindowRect(c, &r);
          MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
          if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom)
            dialogOutside.push_back(GetDlgCtrlID(c));
        }
        if (const auto dir = ScreenshotDir(); !dir.empty()) SaveScreenshot(dialog, dir / PerDpi("windows-dialog", dpi));
        fs::remove(PathOf(shownPath));
        HWND box0 = GetDlgItem(dialog, IDC_PATH0);
        SendMessageTimeoutW(box0, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), SMTO_ABORTIFHUNG, 5000, nullptr);
        PressButton(dialog, IDC_OPEN0 + 2);  // "CreateIniFile"
        if (HWND box = WaitForDialog(kSelf, L"OrvanaIF")) {
          created = MessageBoxText(box);
          PressButton(box, IDOK);
        }
        PollUntil([&] { return !WindowText(box0).empty(); }, 10s);
        pathAfter = WindowTextUtf8(box0);
        PressButton(dialog, IDCANCEL);
      },
      kSelf);
  EXPECT_FALSE(shownPath.empty());
  EXPECT_EQ(created, "File created: " + shownPath);
  EXPECT_EQ(pathAfter, shownPath);
  EXPECT_TRUE(fs::exists(PathOf(shownPath)));
  // The pages' font, and laid out from it: nothing cut off.
  LOGFONTW pageFont{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(IDC_USERNAME), WM_GETFONT, 0, 0)), sizeof(pageFont), &pageFont);
  EXPECT_EQ(dialogFont.lfHeight, pageFont.lfHeight);
  EXPECT_EQ(std::wstring(dialogFont.lfFaceName), std::wstring(pageFont.lfFaceName));
  EXPECT_TRUE(dialogOutside.empty()) << ::testing::PrintToString(dialogOutside);
}

TEST_F(MainWindowWin, TrayMenuCloseBoxAndClose) {
  Load();  // unconfigured: visible
  HWND owner = screen->Tray().Owner();
  ASSERT_NE(owner, nullptr);
  std::vector<std::wstring> items;
  WhileDriving([&] { SendMessageW(owner, win::kTrayCallback, MAKEWPARAM(10, 10), MAKELPARAM(WM_CONTEXTMENU, win::kTrayId)); },
               [&] {
                 if (HWND popup = WaitForPopupMenu(kSelf)) {
                   items = MenuItems(popup);
                   ChooseMenuItem(popup, -1);
                 }
               },
               kSelf);
  EXPECT_EQ(items, (std::vector<std::wstring>{L"&Hide", L"&Close"}));

  // The close box hides; the icon stays.
  SendMessageW(screen->Hwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(screen->Hwnd()));
  EXPECT_TRUE(screen->Tray().Added());

  // A re-created taskbar gets the icon back (here the icon still exists, so
  // the add fails and the modify takes over).
  SendMessageW(owner, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(screen->Tray().Added());

  // "Show" while hidden; then "Close" ends the window with both lines.
  WhileDriving([&] { SendMessageW(owner, win::kTrayCallback, MAKEWPARAM(10, 10), MAKELPARAM(NIN_SELECT, win::kTrayId)); },
               [&] {
                 if (HWND popup = WaitForPopupMenu(kSelf)) {
                   items = MenuItems(popup);
                   ChooseMenuItem(popup, 1);
                 }
               },
               kSelf);
  EXPECT_EQ(items, (std::vector<std::wstring>{L"&Show", L"&Close"}));
  EXPECT_TRUE(form->Unloaded());
  EXPECT_EQ(screen->Hwnd(), nullptr);
  MSG quit{};
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 0u);
  const auto log = LogMessages(LogFile());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "OrvanaIF Application closed manually");
  EXPECT_EQ(log.back(), "################################################end");
}

TEST_F(MainWindowWin, CommonControlsSixAndScreenshotsOfThePages) {
  // The manifest binds the program to the side-by-side common controls 6:
  // the process's activation context redirects comctl32.dll. (Wine's
  // comctl32 reports 5.81 from DllGetVersion whichever context loads it, so
  // the version number cannot tell here.)
  ACTCTX_SECTION_KEYED_DATA data{};
  data.cbSize = sizeof(data);
  EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &data))
      << "no common controls 6 in the activation context: " << GetLastError();

  Configure("0");
  Load();
  SelectTab(2);
  ASSERT_TRUE(StartRequest());
  const fs::path dir = ScreenshotDir();
  if (dir.empty()) GTEST_SKIP() << "ORVANA_SCREENSHOT_DIR not set";
  ShowWindow(screen->Hwnd(), SW_SHOW);
  SetForegroundWindow(screen->Hwnd());
  const char* names[3] = {"windows-data-view", "windows-settings", "windows-advanced"};
  for (int page = 0; page < 3; ++page) {
    SelectTab(page);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(screen->Page(page)) && GetForegroundWindow() == screen->Hwnd(); }, 5s));
    const std::string name = PerDpi(names[page], screen->Dpi());
    EXPECT_TRUE(SaveScreenshot(screen->Hwnd(), dir / name)) << name;
  }
}


// ---- the keyboard ----------------------------------------------------------

TEST_F(MainWindowWin, LabelMnemonicsFocusTheirControls) {
  Load();  // unconfigured: visible
  struct Case {
    int page;
    wchar_t key;
    int control;
  };
  const Case cases[] = {{1, L'u', IDC_USERNAME},       {1, L'w', IDC_PASSWORD}, {1, L'r', IDC_RECORDS_FOLDER},
                        {1, L'l', IDC_LINK_FOLDER},    {1, L't', IDC_INTERVAL}, {2, L'u', IDC_DATE},
                        {1, L'U', IDC_USERNAME}};
  for (const Case& c : cases) {
    SelectTab(c.page);
    SetFocus(Control(IDC_TAB));
    Key(*screen, WM_SYSCHAR, c.key, kAltDown);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.control) << "Alt+" << static_cast<char>(c.key) << " on page " << c.page;
  }
  // What is typed next lands in the box the label names; Tab goes on from there.
  SelectTab(1);
  SetFocus(Control(IDC_TAB));
  Key(*screen, WM_SYSCHAR, L'l', kAltDown);
  Key(*screen, WM_CHAR, L'x');
  EXPECT_EQ(Text(IDC_LINK_FOLDER), "x");
  EXPECT_EQ(Text(IDC_USERNAME), "");
  Key(*screen, WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_LINK_FOLDER_CHANGE);
}

TEST_F(MainWindowWin, CtrlTabAndCtrlPageKeysTurnThePages) {
  Load();
  SelectTab(1);
  SetFocus(Control(IDC_USERNAME));
  struct Case {
    std::initializer_list<int> held;
    WPARAM key;
    int page;
  };
  const Case cases[] = {{{VK_CONTROL}, VK_TAB, 2},   {{VK_CONTROL}, VK_TAB, 0},
                        {{VK_CONTROL}, VK_TAB, 1},   {{VK_CONTROL, VK_SHIFT}, VK_TAB, 0},
                        {{VK_CONTROL}, VK_PRIOR, 2}, {{VK_CONTROL}, VK_NEXT, 0}};
  for (const Case& c : cases) {
    HeldKeys held(c.held);
    Key(*screen, WM_KEYDOWN, c.key);
    EXPECT_EQ(TabCtrl_GetCurSel(Control(IDC_TAB)), c.page);
    EXPECT_TRUE(IsWindowVisible(screen->Page(c.page))) << c.page;
    // The focus never stays behind in a hidden page: it moves into the page
    // shown, or to the tab strip where that page has nothing to focus (an
    // empty "Data View" hides its grid).
    HWND focus = GetFocus();
    EXPECT_TRUE(IsChild(screen->Page(c.page), focus) || focus == Control(IDC_TAB)) << c.page;
  }
  // The page change is the one a click raises: "Advanced" takes the time.
  EXPECT_NE(Text(IDC_DATE), "");
}

TEST_F(MainWindowWin, ShowFromTheTrayFocusesAControlAndActivationRestoresIt) {
  Configure("0");
  Load();  // hidden
  HWND owner = screen->Tray().Owner();
  WhileDriving([&] { SendMessageW(owner, win::kTrayCallback, MAKEWPARAM(10, 10), MAKELPARAM(WM_CONTEXTMENU, win::kTrayId)); },
               [&] {
                 if (HWND popup = WaitForPopupMenu(kSelf)) ChooseMenuItem(popup, 0);  // "Show"
               },
               kSelf);
  ASSERT_TRUE(IsWindowVisible(screen->Hwnd()));
  HWND focus = GetFocus();
  EXPECT_TRUE(focus && IsChild(screen->Hwnd(), focus) && IsWindowVisible(focus)) << "no control has the focus";

  SelectTab(1);
  SetFocus(Control(IDC_PASSWORD));
  SendMessageW(screen->Hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
  SetFocus(nullptr);
  SendMessageW(screen->Hwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), Control(IDC_PASSWORD));
  // Hidden with the close box and shown again: the same control.
  SendMessageW(screen->Hwnd(), WM_CLOSE, 0, 0);
  form->ToggleWindowFromTray();
  EXPECT_EQ(GetFocus(), Control(IDC_PASSWORD));
}

TEST_F(MainWindowWin, IntervalBoxFocusAndKeysThatChangeNothingLogNothing) {
  Configure("0");
  Load();
  SelectTab(1);
  HWND combo = Control(IDC_INTERVAL);
  ASSERT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  SetFocus(combo);
  Key(*screen, WM_KEYUP, VK_TAB);  // the Tab that brought the focus here
  Key(*screen, WM_KEYDOWN, VK_UP);  // already the first entry
  Key(*screen, WM_KEYUP, VK_UP);
  Key(*screen, WM_KEYDOWN, VK_HOME);
  Key(*screen, WM_KEYUP, VK_HOME);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  auto lines = [&] {
    int n = 0;
    for (const auto& l : LogMessages(LogFile())) n += l.rfind(" Request Timer changed manually to: ", 0) == 0;
    return n;
  };
  EXPECT_EQ(lines(), 0);
  Key(*screen, WM_KEYDOWN, VK_DOWN);  // "10": one change, one line
  Key(*screen, WM_KEYUP, VK_DOWN);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(lines(), 1);
  EXPECT_EQ(GetSetting(app, "request_timer_time", ""), "10");
}

// Enter on a row opens the recording; Enter in its path box presses the
// default button ("OpenFile") and leaves the dialog open; Esc closes it.
// A double-click on the header or below the rows opens nothing.
TEST_F(MainWindowWin, EnterOpensTheRecordingAndEnterInThePathBoxKeepsItOpen) {
  Configure("0");
  Load();
  SelectTab(2);
  ASSERT_TRUE(StartRequest());
  SelectTab(0);
  ShowWindow(screen->Hwnd(), SW_SHOW);
  SetWindowPos(screen->Hwnd(), nullptr, 320, 240, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  HWND lv = Control(IDC_GRID);
  ASSERT_GT(ListView_GetItemCount(lv), 0);
  SetFocus(lv);
  bool open = false, openAfterEnter = false, closedByEsc = false, endShown = false, centred = false;
  std::string iniPath;
  WhileDriving([&] { Key(*screen, WM_KEYDOWN, VK_RETURN); },
               [&] {
                 HWND dialog = WaitForDialog(kSelf, L"Name des Dialogfeldes");
                 if (!dialog) return;
                 open = true;
                 HWND box = GetDlgItem(dialog, IDC_PATH0);
                 iniPath = WindowTextUtf8(box);
                 // The end of the path is in view.
                 const LRESULT last = SendMessageW(box, EM_POSFROMCHAR, iniPath.size() - 1, 0);
                 RECT inner{};
                 GetClientRect(box, &inner);
                 endShown = static_cast<short>(LOWORD(last)) >= 0 && static_cast<short>(LOWORD(last)) < inner.right;
                 RECT d{}, o{};
                 GetWindowRect(dialog, &d);
                 GetWindowRect(screen->Hwnd(), &o);
                 centred = std::abs((d.left + d.right) - (o.left + o.right)) <= 2 &&
                           std::abs((d.top + d.bottom) - (o.top + o.bottom)) <= 2;
                 PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
                 PostMessageW(box, WM_KEYUP, VK_RETURN, 0);
                 PollUntil([&] { return false; }, 300ms);  // the dialog's loop takes the keys
                 openAfterEnter = IsWindow(dialog) && IsWindowVisible(dialog);
                 PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
                 closedByEsc = PollUntil([&] { return !IsWindow(dialog); }, 10s);
               },
               kSelf);
  EXPECT_TRUE(open) << "Enter on the row opened no dialog";
  EXPECT_TRUE(openAfterEnter) << "Enter in the path box closed the dialog";
  EXPECT_TRUE(closedByEsc);
  EXPECT_TRUE(endShown) << iniPath;
  EXPECT_TRUE(centred);
  EXPECT_EQ(opened, std::vector<std::string>{iniPath});

  RECT last{};
  ListView_GetItemRect(lv, ListView_GetItemCount(lv) - 1, &last, LVIR_BOUNDS);
  RECT inside{};
  GetClientRect(lv, &inside);
  ASSERT_LT(last.bottom + 4, inside.bottom) << "no empty space below the rows";
  HWND header = ListView_GetHeader(lv);
  const std::pair<HWND, POINT> clicks[] = {{lv, {last.left + 4, last.bottom + 2}}, {header, {8, 4}}};
  for (const auto& [target, at] : clicks) {
    bool shown = true;
    WhileDriving([&] { SendMessageW(target, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y)); },
                 [&] { shown = WaitForDialog(kSelf, L"Name des Dialogfeldes", 1500ms) != nullptr; }, kSelf);
    EXPECT_FALSE(shown) << (target == lv ? "below the rows" : "on the header");
  }
}

// Enter on a focused push button presses it, on every page, through the
// window's own key handling (no click is sent); the effect each button has
// shows it was pressed.
TEST_F(MainWindowWin, EnterPressesTheFocusedButtonAndEscHidesTheWindow) {
  Configure("0");
  Load();
  HWND hwnd = screen->Hwnd();
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  int browsed = 0;
  screen->browseFolderHook = [&] {
    ++browsed;
    return std::string();  // the chooser cancelled
  };
  std::string box;
  const auto pressEnterOn = [&](int page, int id, bool answersWithABox) {
    SelectTab(page);
    SetFocus(Control(id));
    ASSERT_EQ(GetFocus(), Control(id));
    WhileDriving([&] {
                   Key(*screen, WM_KEYDOWN, VK_RETURN);
                   Key(*screen, WM_KEYUP, VK_RETURN);
                   EXPECT_TRUE(WaitUntil([&] { return !form->Cycle().Running(); }, 60s));
                 },
                 [&] {
                   if (!answersWithABox) return;
                   if (HWND b = WaitForDialog(kSelf, L"OrvanaIF")) {
                     box = MessageBoxText(b);
                     PressButton(b, IDOK);
                   }
                 },
                 kSelf);
  };
  pressEnterOn(1, IDC_RECORDS_FOLDER_CHANGE, false);
  EXPECT_EQ(browsed, 1) << "Change Path (records)";
  pressEnterOn(1, IDC_LINK_FOLDER_CHANGE, false);
  EXPECT_EQ(browsed, 2) << "Change Path (links)";
  pressEnterOn(2, IDC_OPEN_LOGFILE, false);
  EXPECT_EQ(opened.size(), 1u) << "Open Logfile";
  pressEnterOn(1, IDC_VALIDATE, true);
  EXPECT_EQ(box.rfind("200, ", 0), 0u) << "Validate: " << box;
  const auto requests = [&] {
    int n = 0;
    for (const auto& l : LogMessages(LogFile())) n += l.rfind(" Request (manually) executed.", 0) == 0;
    return n;
  };
  pressEnterOn(2, IDC_REQUEST, false);
  EXPECT_TRUE(WaitUntil([&] { return Text(IDC_REQUEST) == "Start Request"; }, 60s));
  EXPECT_EQ(requests(), 1) << "Start Request";
  EXPECT_TRUE(IsWindowVisible(hwnd)) << "Enter closed the window";

  // Esc anywhere on the pages: hidden as by the close box, the icon stays.
  SelectTab(1);
  SetFocus(Control(IDC_USERNAME));
  Key(*screen, WM_KEYDOWN, VK_ESCAPE);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_TRUE(screen->Tray().Added());
  EXPECT_FALSE(form->Unloaded());
}

// Tab goes from the tab strip into the page shown and from its last control
// back to the strip, Shift+Tab the other way; the grid shows where its
// focus is.
TEST_F(MainWindowWin, TheTabStripComesFirstAndTheGridShowsItsFocus) {
  Configure("0");
  Load();
  SelectTab(2);
  ASSERT_TRUE(StartRequest());
  ShowWindow(screen->Hwnd(), SW_SHOW);
  SetForegroundWindow(screen->Hwnd());
  HWND tab = Control(IDC_TAB);
  const struct {
    int page, first, last;
  } pages[] = {{0, IDC_GRID, IDC_SCROLL}, {1, IDC_USERNAME, IDC_INTERVAL}, {2, IDC_LOGFILE, IDC_REQUEST}};
  for (const auto& p : pages) {
    SelectTab(p.page);
    SetFocus(tab);
    Key(*screen, WM_KEYDOWN, VK_TAB);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), p.first) << "Tab from the strip, page " << p.page;
    {
      HeldKeys shift({VK_SHIFT});
      Key(*screen, WM_KEYDOWN, VK_TAB);
      EXPECT_EQ(GetFocus(), tab) << "Shift+Tab from the first control, page " << p.page;
      Key(*screen, WM_KEYDOWN, VK_TAB);
      EXPECT_EQ(GetDlgCtrlID(GetFocus()), p.last) << "Shift+Tab from the strip, page " << p.page;
    }
    Key(*screen, WM_KEYDOWN, VK_TAB);
    EXPECT_EQ(GetFocus(), tab) << "Tab from the last control, page " << p.page;
  }

  SelectTab(0);
  SetFocus(tab);
  Key(*screen, WM_KEYDOWN, VK_TAB);
  HWND lv = Control(IDC_GRID);
  ASSERT_EQ(GetFocus(), lv);
  const int current = ListView_GetNextItem(lv, -1, LVNI_SELECTED);
  EXPECT_GE(current, 0);
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), current) << "the focus mark is not on the current row";
  EXPECT_EQ(SendMessageW(lv, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0) << "focus rectangles are hidden";
}

// ---- while an export runs --------------------------------------------------

// The rows in data.db and the distinct torso ids among them, read through a
// connection of the caller's own (any thread).
struct StoredRows {
  int rows = -1, torsoIds = -1;
};
StoredRows ReadStoredRows(const fs::path& db) {
  StoredRows out;
  sqlite3* c = nullptr;
  if (sqlite3_open_v2(Utf8Of(db).c_str(), &c, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(c, 5000);
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(c, "SELECT COUNT(*), COUNT(DISTINCT torsoid) FROM trecords;", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
      out.rows = sqlite3_column_int(q, 0);
      out.torsoIds = sqlite3_column_int(q, 1);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(c);
  return out;
}

std::vector<int> TorsoIds(int first, int count) {
  std::vector<int> ids;
  for (int i = 0; i < count; ++i) ids.push_back(first + i);
  return ids;
}

// The window's own thread runs only its loop while the worker exports: with
// the recording dialog open (a double-click on a row), slow PDFs and their
// rows keep arriving, the dialog's message box shows at once and Esc closes
// the dialog, all while the export still runs (its last PDF is held back
// until the dialog is gone). Then every recording is stored once.
TEST_F(MainWindowWin, TheRecordingDialogStaysUsableWhilePdfsAndRowsArrive) {
  PacedService service;
  Configure("0", service.Base());
  service.SetRecordings(TorsoIds(5001, 3));
  Load();
  ASSERT_TRUE(StartRequest());  // rows in the grid to open
  const fs::path pdfs = records / "Orvana" / "PDF";
  const fs::path db = DataFolder() / "data.db";
  ASSERT_EQ(ReadStoredRows(db).rows, 3);

  constexpr int kNew = 40;
  const int last = 5100 + kNew - 1;
  {
    std::vector<int> all = TorsoIds(5001, 3);
    for (int id : TorsoIds(5100, kNew)) all.push_back(id);
    service.SetRecordings(all);
  }
  service.SetPdfDelay(100ms);
  // Nothing of this export is stored before the dialog is open.
  service.Hold({PacedService::BaseId(last)}, true);
  Click(IDC_REQUEST);
  ASSERT_TRUE(WaitUntil([&] { return service.PdfsWaiting() > 0; }, 60s)) << "the export asked for no PDF";
  ASSERT_FALSE(IsWindowEnabled(Control(IDC_REQUEST))) << "Start Request is greyed while a request runs";

  HWND lv = Control(IDC_GRID);
  ASSERT_GT(ListView_GetItemCount(lv), 0);
  RECT row{};
  ListView_GetItemRect(lv, 0, &row, LVIR_LABEL);
  HWND request = Control(IDC_REQUEST);
  // The held PDF keeps the export from its end, whose last step enables the button.
  const auto exportRuns = [&] { return !IsWindowEnabled(request) && ReadStoredRows(db).rows < 3 + kNew; };
  int pdfsBefore = -1, pdfsWhileOpen = -1, rowsBefore = -1, rowsWhileOpen = -1;
  bool arrived = false, boxDuringExport = false, closedByEsc = false, runningAfterEsc = false;
  std::string shownPath, created;
  double openSeconds = 0;
  WhileDriving(
      [&] { SendMessageW(lv, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(row.left + 4, (row.top + row.bottom) / 2)); },
      [&] {
        HWND dialog = WaitForDialog(kSelf, L"Name des Dialogfeldes");
        if (!dialog) return;
        const auto opened = std::chrono::steady_clock::now();
        pdfsBefore = CountFiles(pdfs, ".pdf");
        rowsBefore = ReadStoredRows(db).rows;
        // Everything but the last PDF may come now, slowly.
        service.Hold({PacedService::BaseId(last)});
        arrived = PollUntil([&] {
          return CountFiles(pdfs, ".pdf") >= pdfsBefore + 5 && ReadStoredRows(db).rows >= rowsBefore + 5;
        }, 60s);

        // "CreateIniFile" answers with its box at once.
        HWND box0 = GetDlgItem(dialog, IDC_PATH0);
        shownPath = WindowTextUtf8(box0);
        fs::remove(PathOf(shownPath));
        PressButton(dialog, IDC_OPEN0 + 2);
        if (HWND box = WaitForDialog(kSelf, L"OrvanaIF")) {
          created = MessageBoxText(box);
          boxDuringExport = exportRuns();
          PressButton(box, IDOK);
        }
        PollUntil([&] { return IsWindowEnabled(dialog) != FALSE; }, 10s);
        PostMessageW(box0, WM_KEYDOWN, VK_ESCAPE, 0);
        closedByEsc = PollUntil([&] { return !IsWindow(dialog); }, 10s);
        runningAfterEsc = exportRuns();
        pdfsWhileOpen = CountFiles(pdfs, ".pdf") - pdfsBefore;
        rowsWhileOpen = ReadStoredRows(db).rows - rowsBefore;
        openSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
      },
      kSelf);
  std::cout << "while the recording dialog was open (" << openSeconds << " s): " << pdfsWhileOpen << " PDFs and "
            << rowsWhileOpen << " rows arrived\n";
  EXPECT_EQ(pdfsBefore, 3);
  EXPECT_EQ(rowsBefore, 3);
  EXPECT_TRUE(arrived) << "PDFs and rows stopped while the dialog was open";
  EXPECT_FALSE(shownPath.empty());
  EXPECT_EQ(created, "File created: " + shownPath);
  EXPECT_TRUE(boxDuringExport) << "the dialog's box waited for the export";
  EXPECT_TRUE(closedByEsc);
  EXPECT_TRUE(runningAfterEsc) << "the export had ended before Esc";

  service.ReleaseAll();
  ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(request) && !form->Cycle().Running(); }, 60s));
  const StoredRows stored = ReadStoredRows(db);
  EXPECT_EQ(stored.rows, 3 + kNew);
  EXPECT_EQ(stored.torsoIds, 3 + kNew);
  EXPECT_EQ(CountFiles(pdfs, ".pdf"), 3 + kNew);
  EXPECT_EQ(CountFiles(links, ".ini"), 3 + kNew);
  EXPECT_NE(Text(IDC_STATUS).find("Request successful"), std::string::npos) << Text(IDC_STATUS);
}

// The session ends while a PDF transfer hangs, the way Windows ends it: the
// query, then the end, each sent from another thread. When the end's send
// returns, the log already ends with the closing lines, and what the export
// stored is whole: every PDF has its row, no staging file is left.
TEST_F(MainWindowWin, ASessionEndDuringAStalledTransferWritesTheClosingLinesBeforeItReturns) {
  PacedService service;
  Configure("0", service.Base());
  service.SetRecordings(TorsoIds(6001, 6));
  std::set<std::string> stalled;
  for (int id : TorsoIds(6003, 4)) stalled.insert(PacedService::BaseId(id));
  service.Stall(stalled);
  Load();
  const fs::path pdfs = records / "Orvana" / "PDF";
  const fs::path db = DataFolder() / "data.db";
  Click(IDC_REQUEST);
  // The first two recordings are stored; the third one's PDF hangs.
  ASSERT_TRUE(WaitUntil([&] { return ReadStoredRows(db).rows == 2 && service.PdfsWaiting() > 0; }, 60s))
      << ReadStoredRows(db).rows << " rows";

  HWND hwnd = screen->Hwnd();
  DWORD_PTR query = 0;
  LRESULT queried = 0, ended = 0;
  double took = -1;
  std::vector<std::string> logAtReturn;
  std::vector<std::string> filesAtReturn;
  StoredRows rowsAtReturn;
  std::atomic<bool> done{false};
  std::thread windows([&] {
    queried = SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 100000, &query);
    const auto started = std::chrono::steady_clock::now();
    ended = SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 100000, nullptr);
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    logAtReturn = LogMessages(LogFile());
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pdfs, ec)) filesAtReturn.push_back(Utf8Of(e.path().filename()));
    rowsAtReturn = ReadStoredRows(db);
    done = true;
  });
  const bool returned = WaitUntil([&] { return done.load(); }, 110s);
  windows.join();
  std::cout << "the session end's handler took " << took << " s with a stalled transfer\n";
  ASSERT_TRUE(returned);
  EXPECT_NE(queried, 0);
  EXPECT_EQ(query, static_cast<DWORD_PTR>(TRUE));
  EXPECT_NE(ended, 0);
  EXPECT_TRUE(form->Unloaded());
  ASSERT_GE(logAtReturn.size(), 2u);
  EXPECT_EQ(logAtReturn[logAtReturn.size() - 2], "OrvanaIF Application closed manually");
  EXPECT_EQ(logAtReturn.back(), "################################################end");
  EXPECT_NE(std::find_if(logAtReturn.begin(), logAtReturn.end(),
                         [](const std::string& l) { return l.rfind("Export stopped, the program is closing", 0) == 0; }),
            logAtReturn.end());
  std::sort(filesAtReturn.begin(), filesAtReturn.end());
  EXPECT_EQ(filesAtReturn, (std::vector<std::string>{PacedService::BaseId(6001) + ".pdf",
                                                     PacedService::BaseId(6002) + ".pdf"}));
  EXPECT_EQ(rowsAtReturn.rows, 2);
  EXPECT_EQ(rowsAtReturn.torsoIds, 2);
}

// ---- DPI and layout --------------------------------------------------------

TEST_F(MainWindowWin, ColumnsFitTheirTextsAndADpiChangeKeepsEverythingInside) {
  Configure("0");
  Load();
  SelectTab(2);
  ASSERT_TRUE(StartRequest());
  SelectTab(0);
  ShowWindow(screen->Hwnd(), SW_SHOW);
  HWND lv = Control(IDC_GRID);
  ASSERT_GT(ListView_GetItemCount(lv), 0);
  const UINT dpi = screen->Dpi();
  ExpectColumnsFitTheirTexts(lv, MulDiv(48, static_cast<int>(dpi), 96));
  EXPECT_GE(ListView_GetCountPerPage(lv), 20) << "a whole page of records";
  EXPECT_TRUE(ControlsOutsideTheClientArea(*screen).empty());
  EXPECT_EQ(GetWindowLongW(lv, GWL_STYLE) & LVS_SHOWSELALWAYS, LVS_SHOWSELALWAYS);
  // Resizable, never below the size at which nothing is cut.
  EXPECT_TRUE(GetWindowLongW(screen->Hwnd(), GWL_STYLE) & WS_THICKFRAME);
  RECT before{};
  GetWindowRect(screen->Hwnd(), &before);
  SetWindowPos(screen->Hwnd(), nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
  RECT shrunk{};
  GetWindowRect(screen->Hwnd(), &shrunk);
  EXPECT_EQ(shrunk.right - shrunk.left, before.right - before.left);
  EXPECT_EQ(shrunk.bottom - shrunk.top, before.bottom - before.top);
  EXPECT_EQ(GetClassLongPtrW(screen->Hwnd(), GCLP_HICONSM) != 0, true) << "no small class icon";

  // A move to a monitor of half again the DPI, as Windows announces it.
  const UINT next = dpi * 3 / 2;
  RECT suggested{before.left, before.top, before.left + (before.right - before.left) * 3 / 2,
                 before.top + (before.bottom - before.top) * 3 / 2};
  HFONT fontBefore = reinterpret_cast<HFONT>(SendMessageW(Control(IDC_USERNAME), WM_GETFONT, 0, 0));
  LOGFONTW small{};
  GetObjectW(fontBefore, sizeof(small), &small);
  SendMessageW(screen->Hwnd(), WM_DPICHANGED, MAKEWPARAM(next, next), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(screen->Dpi(), next);
  LOGFONTW large{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(IDC_USERNAME), WM_GETFONT, 0, 0)), sizeof(large), &large);
  EXPECT_GT(std::abs(large.lfHeight), std::abs(small.lfHeight)) << "the pages kept their font";
  EXPECT_EQ(std::wstring(large.lfFaceName), std::wstring(small.lfFaceName));
  HFONT tabFont = reinterpret_cast<HFONT>(SendMessageW(Control(IDC_TAB), WM_GETFONT, 0, 0));
  EXPECT_EQ(tabFont, reinterpret_cast<HFONT>(SendMessageW(Control(IDC_USERNAME), WM_GETFONT, 0, 0)));
  // Unless the work area held less than the window needs at the new DPI.
  RECT now{};
  GetWindowRect(screen->Hwnd(), &now);
  const RECT work = win::WorkAreaOf(screen->Hwnd());
  const auto outside = ControlsOutsideTheClientArea(*screen);
  if (now.right - now.left < work.right - work.left)
    EXPECT_TRUE(outside.empty()) << "outside: " << ::testing::PrintToString(outside);
  ExpectColumnsFitTheirTexts(lv, MulDiv(48, static_cast<int>(next), 96));
  EXPECT_GE(ListView_GetCountPerPage(lv), 20);
}

// The pixels of a control as the screen shows it that differ from the face
// colour its page is painted in: none means it is not there to see.
int InkOf(HWND c) {
  RECT r{};
  GetWindowRect(c, &r);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const uint32_t rgb = (static_cast<uint32_t>(GetRValue(face)) << 16) | (GetGValue(face) << 8) | GetBValue(face);
  int ink = 0, black = 0;
  const std::vector<uint32_t> pixels = ScreenPixels(r);
  for (uint32_t p : pixels) {
    ink += p != rgb;
    black += p == 0;
  }
  // Nothing read, or all black as an unread capture is: nothing shown.
  return black == static_cast<int>(pixels.size()) ? 0 : ink;
}

// The visible controls of a page that show nothing on the screen (a static
// without text shows nothing by right).
std::vector<std::string> UnpaintedControls(HWND page) {
  std::vector<std::string> unpainted;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    wchar_t cls[32] = {};
    GetClassNameW(c, cls, 32);
    if (_wcsicmp(cls, L"Static") == 0 && WindowText(c).empty()) continue;
    if (InkOf(c) == 0) unpainted.push_back(std::to_string(GetDlgCtrlID(c)) + " " + WideToUtf8(WindowText(c)));
  }
  return unpainted;
}

RECT RectIn(HWND c, HWND parent) {
  RECT r{};
  GetWindowRect(c, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Made larger while a page shows (one step, as a drag ends): every control
// of that page is on the screen inside the client area, the
// ones the page moved included; the path boxes, the log box and the grid
// take the room, the buttons at their end keep beside them.
TEST_F(MainWindowWin, GrownEveryControlIsPaintedInsideAndTheBoxesTakeTheRoom) {
  Configure("0");
  Load();
  SelectTab(2);
  ASSERT_TRUE(StartRequest());
  HWND hwnd = screen->Hwnd();
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT natural{};
  GetWindowRect(hwnd, &natural);
  const RECT work = win::WorkAreaOf(hwnd);
  const int growW = std::min<int>(200, work.right - natural.right), growH = std::min<int>(100, work.bottom - natural.bottom);
  ASSERT_GT(growW, 0);
  ASSERT_GT(growH, 0);
  const auto width = [&](int id) {
    RECT r{};
    GetWindowRect(Control(id), &r);
    return static_cast<int>(r.right - r.left);
  };
  const auto height = [&](int id) {
    RECT r{};
    GetWindowRect(Control(id), &r);
    return static_cast<int>(r.bottom - r.top);
  };
  const int records = width(IDC_RECORDS_FOLDER), link = width(IDC_LINK_FOLDER), log = width(IDC_LOGFILE);
  const int gridW = width(IDC_GRID), gridH = height(IDC_GRID);
  for (int page = 0; page < 3; ++page) {
    SelectTab(page);
    SetWindowPos(hwnd, nullptr, 0, 0, natural.right - natural.left, natural.bottom - natural.top, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    SetWindowPos(hwnd, nullptr, 0, 0, natural.right - natural.left + growW, natural.bottom - natural.top + growH,
                 SWP_NOMOVE | SWP_NOZORDER);
    std::vector<std::string> unpainted;
    EXPECT_TRUE(WaitUntil([&] { return (unpainted = UnpaintedControls(screen->Page(page))).empty(); }, 5s))
        << "page " << page << ": " << ::testing::PrintToString(unpainted);
    const auto outside = ControlsOutsideTheClientArea(*screen);
    EXPECT_TRUE(outside.empty()) << "page " << page << ": " << ::testing::PrintToString(outside);
  }
  // Back at the grown size: the extra width went to the boxes and the grid.
  SetWindowPos(hwnd, nullptr, 0, 0, natural.right - natural.left + growW, natural.bottom - natural.top + growH,
               SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(width(IDC_RECORDS_FOLDER), records + growW);
  EXPECT_EQ(width(IDC_LINK_FOLDER), link + growW);
  EXPECT_EQ(width(IDC_LOGFILE), log + growW);
  EXPECT_EQ(width(IDC_GRID), gridW + growW);
  EXPECT_EQ(height(IDC_GRID), gridH + growH);
  const struct {
    int box, button, frame;
  } rows[] = {{IDC_RECORDS_FOLDER, IDC_RECORDS_FOLDER_CHANGE, IDC_REGISTRY_FRAME},
              {IDC_LINK_FOLDER, IDC_LINK_FOLDER_CHANGE, IDC_REGISTRY_FRAME},
              {IDC_LOGFILE, IDC_OPEN_LOGFILE, IDC_LOG_FRAME}};
  for (const auto& row : rows) {
    HWND page = GetParent(Control(row.box));
    const RECT box = RectIn(Control(row.box), page), button = RectIn(Control(row.button), page),
               frame = RectIn(Control(row.frame), page);
    EXPECT_LT(box.right, button.left) << row.box;
    EXPECT_LT(button.right, frame.right) << row.button;
    EXPECT_GT(button.left, frame.right - 2 * (button.right - button.left)) << row.button << " stayed behind";
  }
}

// At a DPI or text size whose natural window is more than the screen holds,
// the window never asks for more than the work area: the grid shows fewer
// rows and scrolls. The rule itself with given work areas, then this
// screen's at this DPI.
TEST_F(MainWindowWin, TheWindowFitsTheWorkAreaAtAnyDpi) {
  const struct {
    SIZE natural;
    RECT work;
    SIZE least;
  } cases[] = {
      {{1212, 1054}, {0, 0, 1280, 1024}, {1212, 1024}},  // 192 DPI, 20 rows
      {{1378, 1030}, {0, 0, 1920, 1040}, {1378, 1030}},  // 225 % text on a 1080-pixel screen with its taskbar
      {{1378, 1030}, {0, 0, 1280, 1024}, {1280, 1024}},
      {{1378, 1100}, {1280, 40, 3200, 1080}, {1378, 1040}},  // a second monitor, taskbar on top
      {{640, 480}, {0, 0, 1280, 1024}, {640, 480}},
  };
  for (const auto& c : cases) {
    const SIZE got = win::MinimumWithin(c.natural, c.work);
    EXPECT_EQ(got.cx, c.least.cx) << c.natural.cx << "x" << c.natural.cy;
    EXPECT_EQ(got.cy, c.least.cy) << c.natural.cx << "x" << c.natural.cy;
  }

  Configure("0");
  Load();
  SelectTab(2);
  ASSERT_TRUE(StartRequest());
  SelectTab(0);
  HWND hwnd = screen->Hwnd();
  ShowWindow(hwnd, SW_SHOW);
  const RECT work = win::WorkAreaOf(hwnd);
  MINMAXINFO info{};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_LE(info.ptMinTrackSize.x, work.right - work.left);
  EXPECT_LE(info.ptMinTrackSize.y, work.bottom - work.top);
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_TRUE(r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom)
      << "at " << screen->Dpi() << " DPI the window is " << r.right - r.left << "x" << r.bottom - r.top << " at "
      << r.left << "," << r.top << " on a work area of " << work.right - work.left << "x" << work.bottom - work.top;
  // Made as small as it goes: nothing outside, the grid still shows rows.
  SetWindowPos(hwnd, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  const auto outside = ControlsOutsideTheClientArea(*screen);
  EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
  HWND lv = Control(IDC_GRID);
  EXPECT_GE(ListView_GetCountPerPage(lv), 3);
  std::cout << "at " << screen->Dpi() << " DPI the smallest window shows " << ListView_GetCountPerPage(lv)
            << " grid rows\n";
}

// The warning badge at the smallest tray size is a solid form: a red disc
// with a broad white bar, the bar white and the disc around it red on every
// row it crosses. Enlarged on light and dark ground for the eye.
TEST_F(MainWindowWin, TheWarningBadgeIsASolidFormAt16Pixels) {
  constexpr int kSize = 16;
  std::vector<uint32_t> icon(kSize * kSize, 0);
  win::DrawWarningBadge(icon, kSize);
  const auto at = [&](int x, int y) { return icon[static_cast<std::size_t>(y) * kSize + x]; };
  constexpr uint32_t kRed = 0xFFC42B1C, kWhite = 0xFFFFFFFF;
  int red = 0;
  for (uint32_t p : icon) red += p == kRed;
  EXPECT_GE(red, 25) << "solid red pixels";
  // The bar: two whole rows of white through the disc's middle, red at both ends.
  for (int y : {10, 11}) {
    int white = 0;
    for (int x = 8; x < kSize; ++x) white += at(x, y) == kWhite;
    EXPECT_GE(white, 5) << "row " << y;
    EXPECT_EQ(at(7, y), kRed) << "row " << y;
    EXPECT_EQ(at(14, y), kRed) << "row " << y;
  }
  EXPECT_EQ(at(11, 8), kRed) << "above the bar";
  EXPECT_EQ(at(11, 13), kRed) << "below the bar";
  EXPECT_EQ(at(0, 0), 0u) << "the icon's corner is left alone";

  const fs::path dir = ScreenshotDir();
  if (dir.empty()) return;
  constexpr int kZoom = 12, kGap = 16;
  const uint32_t grounds[2] = {0xFFF3F3F3, 0xFF202020};  // a light and a dark taskbar
  const int w = 2 * kSize * kZoom + 3 * kGap, h = kSize * kZoom + 2 * kGap;
  std::vector<uint32_t> out(static_cast<std::size_t>(w) * h, 0xFF808080);
  HICON appIcon = nullptr;
  LoadIconMetric(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_ORVANA), LIM_SMALL, &appIcon);
  HICON warning = appIcon ? win::DrawWarningIcon(appIcon) : nullptr;
  std::vector<uint32_t> shown = icon;
  if (warning) {
    ICONINFO info{};
    GetIconInfo(warning, &info);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = kSize;
    bi.bmiHeader.biHeight = -kSize;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC dc = GetDC(nullptr);
    if (GetDIBits(dc, info.hbmColor, 0, kSize, shown.data(), &bi, DIB_RGB_COLORS) != kSize) shown = icon;
    ReleaseDC(nullptr, dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(warning);
  }
  if (appIcon) DestroyIcon(appIcon);
  for (int g = 0; g < 2; ++g) {
    const int left = kGap + g * (kSize * kZoom + kGap);
    for (int y = 0; y < kSize * kZoom + 2 * kGap; ++y)
      for (int x = left - kGap / 2; x < left + kSize * kZoom + kGap / 2; ++x) out[static_cast<std::size_t>(y) * w + x] = grounds[g];
    for (int y = 0; y < kSize * kZoom; ++y) {
      for (int x = 0; x < kSize * kZoom; ++x) {
        const uint32_t p = shown[static_cast<std::size_t>(y / kZoom) * kSize + x / kZoom];
        const uint32_t a = p >> 24, b = grounds[g];
        uint32_t mixed = 0xFF000000;
        for (int shift : {16, 8, 0})
          mixed |= ((((p >> shift) & 0xFF) * a + ((b >> shift) & 0xFF) * (255 - a)) / 255) << shift;
        out[static_cast<std::size_t>(y + kGap) * w + left + x] = mixed;
      }
    }
  }
  EXPECT_TRUE(SavePixels(out, w, h, dir / "windows-warning-badge-16px.png"));
}

// Wine without a desktop shows the notification area as its own small
// window and the balloon as a tooltip beside it; both belong to explorer.
HWND VisibleTopLevel(const wchar_t* className, LONG style = 0) {
  HWND found = nullptr;
  while ((found = FindWindowExW(nullptr, found, className, nullptr)))
    if (IsWindowVisible(found) && (GetWindowLongW(found, GWL_STYLE) & style) == style) return found;
  return nullptr;
}

// The warning icon with its tip (the pointer resting on it), then with the
// balloon. Only where the tray shows as a window of its own, as under Wine.
void SaveTrayScreenshots(const fs::path& dir) {
  HWND tray = nullptr;
  if (!WaitUntil([&] { return (tray = VisibleTopLevel(L"__winex11_standalone_tray")) != nullptr; }, 5s)) {
    std::cout << "no tray window of its own on this display: no tray screenshots\n";
    return;
  }
  HWND balloon = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (balloon = VisibleTopLevel(TOOLTIPS_CLASSW, TTS_BALLOON)) != nullptr; }, 15s))
      << "the balloon did not show";
  Pump();
  RECT t{}, b{};
  GetWindowRect(tray, &t);
  GetWindowRect(balloon, &b);
  RECT both{std::min(t.left, b.left), std::min(t.top, b.top), std::max(t.right, b.right), std::max(t.bottom, b.bottom)};
  EXPECT_TRUE(SaveScreenshot(both, dir / "windows-tray-balloon.png"));
}

// The tip of the warning icon, shown as the pointer rests on the icon
// (before any balloon, which would take the tooltip's place).
void SaveTipScreenshot(const fs::path& dir) {
  HWND tray = nullptr;
  if (!WaitUntil([&] { return (tray = VisibleTopLevel(L"__winex11_standalone_tray")) != nullptr; }, 5s)) return;
  RECT c{};
  GetClientRect(tray, &c);
  POINT icon{c.left + (c.bottom - c.top) / 2, c.top + (c.bottom - c.top) / 2};  // the first square slot
  ClientToScreen(tray, &icon);
  SetCursorPos(icon.x + 1, icon.y + 1);
  SetCursorPos(icon.x, icon.y);
  HWND tip = nullptr;
  if (!WaitUntil([&] { return (tip = VisibleTopLevel(TOOLTIPS_CLASSW)) != nullptr; }, 5s)) {
    std::cout << "the tip did not show on this display: no tip screenshot\n";
    return;
  }
  Pump();
  RECT t{}, b{};
  GetWindowRect(tray, &t);
  GetWindowRect(tip, &b);
  RECT both{std::min(t.left, b.left), std::min(t.top, b.top), std::max(t.right, b.right), std::max(t.bottom, b.bottom)};
  EXPECT_TRUE(SaveScreenshot(both, dir / "windows-tray-tip.png"));
  SetCursorPos(0, 1000);  // away, so the tip closes before the balloon
}

// What the shell is told when exports stop: the warning icon and the new tip
// through NIM_MODIFY, one balloon (NIF_INFO) after the second failed request,
// and a click on the balloon opens the Settings page for a refused login.
TEST_F(MainWindowWin, AStopShowsTheWarningIconAndOneBalloon) {
  Configure("0");
  Load();
  struct Call {
    DWORD message;
    UINT flags;
    HICON icon;
    std::wstring tip, title, info;
    DWORD infoFlags;
  };
  std::vector<Call> calls;
  win::TrayIcon& tray = screen->MutableTray();
  tray.notifyIcon = [&](DWORD m, NOTIFYICONDATAW* d) {
    calls.push_back({m, d->uFlags, d->hIcon, d->szTip, d->szInfoTitle, d->szInfo, d->dwInfoFlags});
    return Shell_NotifyIconW(m, d);
  };
  const auto saved = std::make_pair(app.cfg.tickerUrl, app.cfg.weekTickerUrl);
  app.cfg.tickerUrl = app.cfg.weekTickerUrl = "http://127.0.0.1:1/ticker";  // nobody listens: refused
  form->Cycle().RequestTicker();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(calls[0].flags & (NIF_ICON | NIF_TIP), static_cast<UINT>(NIF_ICON | NIF_TIP));
  const HICON warningIcon = calls[0].icon;
  EXPECT_NE(warningIcon, nullptr);
  EXPECT_TRUE(screen->Tray().Warning());
  EXPECT_EQ(calls[0].tip.rfind(L"OrvanaIF V1.0.2\nExporte angehalten seit ", 0), 0u);
  EXPECT_NE(calls[0].tip.find(L": Dienst nicht erreichbar"), std::wstring::npos);
  if (const fs::path dir = ScreenshotDir(); !dir.empty()) SaveTipScreenshot(dir);

  form->Cycle().RequestTicker();
  std::vector<Call> balloons;
  for (const Call& c : calls)
    if (c.flags & NIF_INFO) balloons.push_back(c);
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(balloons[0].title, L"OrvanaIF: Exporte angehalten");
  EXPECT_EQ(balloons[0].info.rfind(L"Dienst nicht erreichbar (the service cannot be reached).", 0), 0u);
  EXPECT_EQ(balloons[0].infoFlags & 0xF, static_cast<DWORD>(NIIF_WARNING));
  if (const fs::path dir = ScreenshotDir(); !dir.empty()) SaveTrayScreenshots(dir);

  // Working again: the normal icon and the caption alone; the note is no warning.
  std::tie(app.cfg.tickerUrl, app.cfg.weekTickerUrl) = saved;
  form->Cycle().RequestTicker();
  EXPECT_FALSE(screen->Tray().Warning());
  EXPECT_NE(calls.back().icon, warningIcon);
  EXPECT_EQ(calls.back().tip, L"OrvanaIF V1.0.2");
  std::vector<Call> notes;
  for (const Call& c : calls)
    if (c.flags & NIF_INFO) notes.push_back(c);
  ASSERT_EQ(notes.size(), 2u);
  const Call& note = notes.back();
  EXPECT_EQ(note.title, L"OrvanaIF: Exporte laufen wieder");
  EXPECT_EQ(note.infoFlags & 0xF, static_cast<DWORD>(NIIF_INFO));

  ShowWindow(screen->Hwnd(), SW_HIDE);
  SendMessageW(tray.Owner(), win::kTrayCallback, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, win::kTrayId));
  EXPECT_TRUE(IsWindowVisible(screen->Hwnd()));
}

}  // namespace
}  // namespace orvana::wintest
