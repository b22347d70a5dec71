// The Windows window in this process, driven by control ids and window
// messages: visibility at start, the timed export, the manual request,
// paging, the interval box, "Validate", the diagnostics dialog, the tray
// icon and menu, the close box and "Close".
#include "window_fixture.h"
// After the fixture, which settles the Windows header's A/W names.
#include <commctrl.h>
#include <tuple>
#include <shlobj.h>
#include <shobjidl.h>

#include <sqlite3.h>

#include "app/core_api.h"
#include "app/platform/text_win.h"
#include "ui/win32/resource.h"
#include "ui/win32/tray_icon.h"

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
  Click(IDC_REQUEST);
  EXPECT_EQ(Text(IDC_REQUEST), "Start Request");
  EXPECT_NE(Text(IDC_STATUS).find("Request successful"), std::string::npos) << Text(IDC_STATUS);
  EXPECT_GT(ListView_GetItemCount(Control(IDC_GRID)), 0);
  const auto log = LogMessages(LogFile());
  bool executed = false;
  for (const auto& l : log) executed = executed || l.rfind(" Request (manually) executed.", 0) == 0;
  EXPECT_TRUE(executed);
}

TEST_F(MainWindowWin, PagingThroughMoreThanOnePage) {
  Configure("0");
  Load();
  SelectTab(2);
  Click(IDC_REQUEST);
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
  Click(IDC_REQUEST);  // the page is rebuilt after every request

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
  WhileDriving([&] { Click(IDC_VALIDATE); },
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
  WhileDriving([&] { Click(IDC_VALIDATE); },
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
  Click(IDC_REQUEST);
  HWND lv = Control(IDC_GRID);
  ASSERT_GT(ListView_GetItemCount(lv), 0);
  const fs::path ini = FirstWith(links, ".ini");
  ASSERT_FALSE(ini.empty());
  SelectTab(0);

  std::string shownPath, created, pathAfter;
  NMITEMACTIVATE activate{};
  activate.hdr = {lv, IDC_GRID, static_cast<UINT>(NM_DBLCLK)};
  activate.iItem = 0;
  WhileDriving(
      [&] { SendMessageW(screen->Page(0), WM_NOTIFY, IDC_GRID, reinterpret_cast<LPARAM>(&activate)); },
      [&] {
        HWND dialog = WaitForDialog(kSelf, L"Name des Dialogfeldes");
        if (!dialog) return;
        shownPath = WindowTextUtf8(GetDlgItem(dialog, IDC_PATH0));
        if (const auto dir = ScreenshotDir(); !dir.empty()) SaveScreenshot(dialog, dir / "windows-dialog.png");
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
  EXPECT_EQ(items, (std::vector<std::wstring>{L"Hide", L"Close"}));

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
  EXPECT_EQ(items, (std::vector<std::wstring>{L"Show", L"Close"}));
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
  Click(IDC_REQUEST);
  const fs::path dir = ScreenshotDir();
  if (dir.empty()) GTEST_SKIP() << "ORVANA_SCREENSHOT_DIR not set";
  ShowWindow(screen->Hwnd(), SW_SHOW);
  SetForegroundWindow(screen->Hwnd());
  const char* names[3] = {"windows-data-view.png", "windows-settings.png", "windows-advanced.png"};
  for (int page = 0; page < 3; ++page) {
    SelectTab(page);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(screen->Page(page)) && GetForegroundWindow() == screen->Hwnd(); }, 5s));
    EXPECT_TRUE(SaveScreenshot(screen->Hwnd(), dir / names[page])) << names[page];
  }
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
  EXPECT_EQ(calls[0].tip.rfind(L"OrvanaIF V1.0.2\nExports stopped since ", 0), 0u);
  EXPECT_NE(calls[0].tip.find(L": service not reachable"), std::wstring::npos);

  form->Cycle().RequestTicker();
  std::vector<Call> balloons;
  for (const Call& c : calls)
    if (c.flags & NIF_INFO) balloons.push_back(c);
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(balloons[0].title, L"OrvanaIF: exports have stopped");
  EXPECT_EQ(balloons[0].info.rfind(L"Service not reachable: the service cannot be reached.", 0), 0u);
  EXPECT_EQ(balloons[0].infoFlags & 0xF, static_cast<DWORD>(NIIF_WARNING));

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
  EXPECT_EQ(note.title, L"OrvanaIF: exports are running again");
  EXPECT_EQ(note.infoFlags & 0xF, static_cast<DWORD>(NIIF_INFO));

  ShowWindow(screen->Hwnd(), SW_HIDE);
  SendMessageW(tray.Owner(), win::kTrayCallback, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, win::kTrayId));
  EXPECT_TRUE(IsWindowVisible(screen->Hwnd()));
}

}  // namespace
}  // namespace orvana::wintest
