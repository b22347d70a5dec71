// OrvanaIF.exe itself, started as a user starts it and driven from outside
// by its windows: the tray owner, the main window, the tray menu, and the
// refusal box of a second start.
#include <filesystem>

#include "app/core_api.h"
#include "standin_config.h"
#include "ui/win32/win32_screen.h"
#include "ui/win32/resource.h"
#include "ui/win32/tray_icon.h"
#include "window_driver.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

class OrvanaIfExe : public WineFixture {
 protected:
  void SetUp() override {
    WineFixture::SetUp();
    if (IsSkipped()) return;
    exe = ProgramDir() / "OrvanaIF.exe";
    ASSERT_TRUE(fs::exists(exe)) << exe.string();
  }
  void TearDown() override {
    for (PROCESS_INFORMATION& pi : started) {
      if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
      WaitForSingleObject(pi.hProcess, 10000);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
    WineFixture::TearDown();
  }
  PROCESS_INFORMATION Start() {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + exe.wstring() + L"\"";
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               exe.parent_path().wstring().c_str(), &si, &pi));
    started.push_back(pi);
    return pi;
  }
  void Configure(const std::string& interval) {
    if (StandinUrl().empty()) GTEST_SKIP() << "ORVANA_STANDIN_URL names no stand-in service";
    records = MakeDir("records");
    links = MakeDir("links");
    WriteStandinConfiguration(app, records, links, interval);
  }
  static DWORD ExitCodeAfter(const PROCESS_INFORMATION& pi, DWORD ms) {
    if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }
  // "Close" from the tray menu, the way a user picks it.
  void CloseFromTray(DWORD pid) {
    HWND owner = FirstTopLevel(win::kTrayOwnerClass, pid, false);
    ASSERT_NE(owner, nullptr);
    PostMessageW(owner, win::kTrayCallback, MAKEWPARAM(20, 20), MAKELPARAM(WM_CONTEXTMENU, win::kTrayId));
    HWND popup = WaitForPopupMenu(pid);
    ASSERT_NE(popup, nullptr) << "no tray menu opened";
    // (The items' texts are read in the in-process test: Wine keeps menus per process.)
    ChooseMenuItem(popup, 1);
  }

  fs::path exe, records, links;
  std::vector<PROCESS_INFORMATION> started;
};

TEST_F(OrvanaIfExe, ConfiguredStartsInTheTrayExportsAndClosesFromTheMenu) {
  Configure("1");
  const PROCESS_INFORMATION pi = Start();
  HWND owner = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (owner = FirstTopLevel(win::kTrayOwnerClass, pi.dwProcessId, false)); }))
      << "no tray icon owner appeared";
  HWND main = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (main = FirstTopLevel(win::kMainWindowClass, pi.dwProcessId, false)); }));
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_EQ(WindowText(main), L"OrvanaIF V1.0.2");

  // The first tick exports what the stand-in holds.
  const fs::path pdfs = records / "Orvana" / "PDF";
  ASSERT_TRUE(WaitUntil([&] { return CountFiles(pdfs, ".pdf") > 0 && CountFiles(links, ".lnk") > 0; }, 60s))
      << "no export within a minute";

  CloseFromTray(pi.dwProcessId);
  ASSERT_EQ(ExitCodeAfter(pi, 30000), 0u);
  const auto log = LogMessages(LogFile());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "OrvanaIF Application closed manually");
  EXPECT_EQ(log.back(), "################################################end");
  bool hidden = false;
  for (const auto& l : log) hidden = hidden || l == "OrvanaIF Starting Gui-Element HIDDEN";
  EXPECT_TRUE(hidden);
}

TEST_F(OrvanaIfExe, UnconfiguredShowsItsWindowAndASecondStartIsRefused) {
  const PROCESS_INFORMATION first = Start();
  HWND main = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (main = FirstTopLevel(win::kMainWindowClass, first.dwProcessId, true)); }))
      << "the window did not show";
  ASSERT_TRUE(WaitUntil([&] { return FirstTopLevel(win::kTrayOwnerClass, first.dwProcessId, false) != nullptr; }));

  const PROCESS_INFORMATION second = Start();
  HWND box = WaitForDialog(second.dwProcessId, L"OrvanaIF");
  ASSERT_NE(box, nullptr) << "the second start showed no message";
  EXPECT_FALSE(MessageBoxText(box).empty());
  PressButton(box, IDOK);
  EXPECT_NE(ExitCodeAfter(second, 30000), 0u);
  EXPECT_TRUE(IsWindow(main));

  // The close box hides; the program goes on.
  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(main); }));
  EXPECT_EQ(WaitForSingleObject(first.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  CloseFromTray(first.dwProcessId);
  EXPECT_EQ(ExitCodeAfter(first, 30000), 0u);
}

TEST_F(OrvanaIfExe, EndOfTheSessionUnloadsWithBothClosingLines) {
  const PROCESS_INFORMATION pi = Start();
  HWND main = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (main = FirstTopLevel(win::kMainWindowClass, pi.dwProcessId, true)); }));
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer));
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
  SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 10000, &answer);
  // The closing lines are on disk when WM_ENDSESSION returns.
  const auto log = LogMessages(LogFile());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "OrvanaIF Application closed manually");
  EXPECT_EQ(log.back(), "################################################end");
  // Windows may end the process as soon as WM_ENDSESSION returns, so its exit
  // status carries nothing here; it must end, though.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
}

}  // namespace
}  // namespace orvana::wintest
