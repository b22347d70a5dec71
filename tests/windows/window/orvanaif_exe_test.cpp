// OrvanaIF.exe itself, started as a user starts it and driven from outside
// by its windows: the tray owner, the main window, the tray menu, and the
// refusal box of a second start.
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <regex>
#include <sstream>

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
  // `wineDebug` names Wine's debug channels for this start only; Wine writes
  // a GUI program's trace to the unix stderr it inherits from this process.
  PROCESS_INFORMATION Start(const wchar_t* wineDebug = nullptr) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::wstring saved;
    if (wineDebug) {
      wchar_t buf[512] = {};
      if (GetEnvironmentVariableW(L"WINEDEBUG", buf, 512) < 512) saved = buf;
      SetEnvironmentVariableW(L"WINEDEBUG", wineDebug);
    }
    std::wstring line = L"\"" + exe.wstring() + L"\"";
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               exe.parent_path().wstring().c_str(), &si, &pi));
    if (wineDebug) SetEnvironmentVariableW(L"WINEDEBUG", saved.empty() ? nullptr : saved.c_str());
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

// One ReportEventW call as Wine's advapi32 traces it: its fixme line carries
// the type and the event id, the eventlog channel the text that follows.
struct TracedEvent {
  unsigned type = 0, id = 0;
  std::string text;
};

std::vector<TracedEvent> TracedEvents(const fs::path& trace, std::size_t from = 0) {
  static const std::regex call(R"(:advapi:ReportEventW \([0-9A-Fa-f]+,0x([0-9a-f]{4}),0x[0-9a-f]{4},0x([0-9a-f]{8}),)");
  static const std::regex text(R"re(:eventlog:ReportEventW L"(.*)"\s*$)re");
  std::vector<TracedEvent> events;
  const std::string bytes = ReadBytes(trace);
  std::istringstream lines(from < bytes.size() ? bytes.substr(from) : std::string());
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_search(l, m, call)) {
      events.push_back({static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16)),
                        static_cast<unsigned>(std::stoul(m[2].str(), nullptr, 16)), ""});
    } else if (std::regex_search(l, m, text) && !events.empty()) {
      events.back().text = m[1].str();
    }
  }
  return events;
}

std::vector<unsigned> IdsOf(const std::vector<TracedEvent>& events) {
  std::vector<unsigned> ids;
  for (const TracedEvent& e : events) ids.push_back(e.id);
  return ids;
}

// The Application event log through the real API: Wine keeps no event log
// to read back, but its advapi32 traces every ReportEventW with the type and
// the id, so the program's stderr shows what Event Viewer would list. The
// run goes healthy -> records folder gone (files cannot be written) ->
// folder back (working again) -> "Close"; one entry per change, none per
// request. The trace reaches only this test program's unix stderr, so
// scripts/windows-tests.sh runs this test on its own with stderr in a file
// it names in ORVANA_EVENT_TRACE.
TEST_F(OrvanaIfExe, StateChangesReachTheEventLogWithTheirIds) {
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "reads Wine's trace of ReportEventW; on Windows, Event Viewer shows the entries";
  const char* traceFile = std::getenv("ORVANA_EVENT_TRACE");
  if (!traceFile || !*traceFile)
    GTEST_SKIP() << "scripts/windows-tests.sh runs this with stderr in the file ORVANA_EVENT_TRACE names";
  const fs::path trace = PathOf(traceFile);
  Configure("1");
  const PROCESS_INFORMATION pi = Start(L"-all,fixme+advapi,+eventlog");
  auto ids = [&] { return IdsOf(TracedEvents(trace)); };
  const fs::path pdfs = records / "Orvana" / "PDF", away = records / "Orvana" / "PDF-away";
  ASSERT_TRUE(WaitUntil([&] { return CountFiles(pdfs, ".pdf") > 0; }, 60s)) << "no export within a minute";
  ASSERT_TRUE(WaitUntil([&] { return !ids().empty(); })) << "no ReportEventW in Wine's trace:\n" << ReadBytes(trace);
  EXPECT_EQ(ids(), std::vector<unsigned>{0x400003E8u});  // started; a working request reports nothing

  // A folder is renamed only while nothing in it is open; a request may be writing.
  ASSERT_TRUE(WaitUntil([&] { return MoveFileW(pdfs.wstring().c_str(), away.wstring().c_str()) != 0; }));
  ASSERT_TRUE(WaitUntil([&] { return ids().size() >= 2; })) << ReadBytes(trace);
  ASSERT_TRUE(MoveFileW(away.wstring().c_str(), pdfs.wstring().c_str()));
  ASSERT_TRUE(WaitUntil([&] { return ids().size() >= 3; })) << ReadBytes(trace);

  HWND owner = FirstTopLevel(win::kTrayOwnerClass, pi.dwProcessId, false);
  ASSERT_NE(owner, nullptr);
  CloseFromTray(pi.dwProcessId);
  ASSERT_EQ(ExitCodeAfter(pi, 30000), 0u);

  const std::vector<TracedEvent> events = TracedEvents(trace);
  // The id Event Viewer shows is the low word; the top bits are the severity
  // the message table gives it (01 information, 10 warning).
  EXPECT_EQ(IdsOf(events), (std::vector<unsigned>{0x40000000u | 1000, 0x80000000u | 1013, 0x40000000u | 1002,
                                                   0x40000000u | 1001}))
      << ReadBytes(trace);
  ASSERT_EQ(events.size(), 4u);
  const unsigned information = EVENTLOG_INFORMATION_TYPE, warning = EVENTLOG_WARNING_TYPE;
  EXPECT_EQ(events[0].type, information);
  EXPECT_EQ(events[1].type, warning);
  EXPECT_EQ(events[2].type, information);
  EXPECT_EQ(events[3].type, information);
  EXPECT_EQ(events[0].text, "OrvanaIF V1.0.2 started");
  // The folder may vanish before a request or in the middle of its download.
  EXPECT_EQ(events[1].text.rfind("Exports have stopped: files cannot be written: the ", 0), 0u)
      << events[1].text;
  EXPECT_EQ(events[2].text.rfind("Exports are running again; ", 0), 0u) << events[2].text;
  EXPECT_EQ(events[3].text, "OrvanaIF V1.0.2 closed");
}

// A killed OrvanaIF.exe: its successor is not refused by the claim the dead
// one held, and says that the run before it ended unexpectedly, in its log
// and in the event log (warning 1016). Each start asked Windows to restart
// it after a crash; Wine restarts nothing, but traces the call. Run by
// scripts/windows-tests.sh with the trace, as the test above.
TEST_F(OrvanaIfExe, AKilledRunsSuccessorStartsNoticesItAndEachAsksToBeRestarted) {
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "reads Wine's trace; on Windows, Event Viewer shows the entries";
  const char* traceFile = std::getenv("ORVANA_EVENT_TRACE");
  if (!traceFile || !*traceFile)
    GTEST_SKIP() << "scripts/windows-tests.sh runs this with stderr in the file ORVANA_EVENT_TRACE names";
  const fs::path trace = PathOf(traceFile);
  const std::size_t from = ReadBytes(trace).size();  // the test before wrote there too
  Configure("60");
  const wchar_t* channels = L"-all,fixme+advapi,+eventlog,fixme+process";
  // RESTART_NO_REBOOT | RESTART_NO_PATCH, with the argument the claim knows.
  const std::regex restart(R"(fixme:process:RegisterApplicationRestart \(L"/restarted",12\))");
  auto asked = [&] {
    const std::string traced = ReadBytes(trace).substr(from);
    return std::distance(std::sregex_iterator(traced.begin(), traced.end(), restart), std::sregex_iterator());
  };
  const PROCESS_INFORMATION killed = Start(channels);
  const fs::path record = DataFolder() / ("Running." + std::to_string(killed.dwProcessId) + ".json");
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(record); }, 60s)) << "no run record of the first start";
  ASSERT_TRUE(WaitUntil([&] { return FirstTopLevel(win::kTrayOwnerClass, killed.dwProcessId, false) != nullptr; }));
  // It asks once its window is up.
  ASSERT_TRUE(WaitUntil([&] { return asked() >= 1; })) << ReadBytes(trace).substr(from);
  ASSERT_TRUE(TerminateProcess(killed.hProcess, 9));
  ASSERT_EQ(WaitForSingleObject(killed.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));

  const PROCESS_INFORMATION next = Start(channels);
  const std::string notice = "The previous run ended unexpectedly; last seen ";
  auto noticed = [&] {
    for (const auto& m : LogMessages(LogFile()))
      if (m.rfind(notice, 0) == 0) return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil(noticed, 60s)) << "the successor said nothing of the killed run";
  ASSERT_TRUE(WaitUntil([&] { return FirstTopLevel(win::kTrayOwnerClass, next.dwProcessId, false) != nullptr; }))
      << "the successor did not come up: the dead one's claim refused it";
  EXPECT_FALSE(fs::exists(record));
  auto events = [&] { return TracedEvents(trace, from); };
  ASSERT_TRUE(WaitUntil([&] { return IdsOf(events()).size() >= 3; })) << ReadBytes(trace).substr(from);
  // started, started, the notice; the killed run never closed.
  EXPECT_EQ(IdsOf(events()), (std::vector<unsigned>{0x40000000u | 1000, 0x40000000u | 1000, 0x80000000u | 1016}));
  const std::vector<TracedEvent> seen = events();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].type, static_cast<unsigned>(EVENTLOG_WARNING_TYPE));
  EXPECT_EQ(seen[2].text.rfind(notice, 0), 0u) << seen[2].text;
  EXPECT_NE(seen[2].text.find("(process " + std::to_string(killed.dwProcessId) + ")"), std::string::npos)
      << seen[2].text;

  // The successor asks too, after the notice.
  EXPECT_TRUE(WaitUntil([&] { return asked() >= 2; })) << ReadBytes(trace).substr(from);
  EXPECT_EQ(asked(), 2);

  CloseFromTray(next.dwProcessId);
  ASSERT_EQ(ExitCodeAfter(next, 30000), 0u);
}

// OrvanaIF.exe's window thread held still by its test hook: the watchdog
// (limit 2 s here) says so in status.json and the event log (warning 1015),
// and once the hold ends the window's return (1003) puts status.json back.
TEST_F(OrvanaIfExe, AHeldWindowThreadIsReportedAndItsReturnToo) {
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "reads Wine's trace; on Windows, Event Viewer shows the entries";
  const char* traceFile = std::getenv("ORVANA_EVENT_TRACE");
  if (!traceFile || !*traceFile)
    GTEST_SKIP() << "scripts/windows-tests.sh runs this with stderr in the file ORVANA_EVENT_TRACE names";
  const fs::path trace = PathOf(traceFile);
  const std::size_t from = ReadBytes(trace).size();
  Configure("60");
  const fs::path hold = MakeDir("hold") / "held";
  const fs::path status = DataFolder() / "status.json";
  SetEnvironmentVariableW(L"ORVANA_WATCHDOG_SECONDS", L"2");
  SetEnvironmentVariableW(L"ORVANA_BLOCK_WINDOW_WHILE", hold.wstring().c_str());
  const PROCESS_INFORMATION pi = Start(L"-all,fixme+advapi,+eventlog");
  SetEnvironmentVariableW(L"ORVANA_WATCHDOG_SECONDS", nullptr);
  SetEnvironmentVariableW(L"ORVANA_BLOCK_WINDOW_WHILE", nullptr);
  ASSERT_TRUE(WaitUntil([&] { return FirstTopLevel(win::kTrayOwnerClass, pi.dwProcessId, false) != nullptr; }));
  auto ids = [&] { return IdsOf(TracedEvents(trace, from)); };
  ASSERT_TRUE(WaitUntil([&] { return !ids().empty(); })) << ReadBytes(trace).substr(from);

  { std::ofstream(hold) << "held"; }
  ASSERT_TRUE(WaitUntil([&] { return ReadBytes(status).find("\"kind\":\"hang\"") != std::string::npos; }, 60s))
      << ReadBytes(status);
  ASSERT_TRUE(WaitUntil([&] { return ids().size() >= 2; })) << ReadBytes(trace).substr(from);
  fs::remove(hold);
  ASSERT_TRUE(WaitUntil([&] { return ReadBytes(status).find("\"kind\":null") != std::string::npos; }, 60s))
      << ReadBytes(status);
  ASSERT_TRUE(WaitUntil([&] { return ids().size() >= 3; })) << ReadBytes(trace).substr(from);
  EXPECT_EQ(ids(), (std::vector<unsigned>{0x40000000u | 1000, 0x80000000u | 1015, 0x40000000u | 1003}));
  const std::vector<TracedEvent> events = TracedEvents(trace, from);
  EXPECT_EQ(events.at(1).text.rfind("The window has not handled its timer for ", 0), 0u) << events.at(1).text;

  CloseFromTray(pi.dwProcessId);
  ASSERT_EQ(ExitCodeAfter(pi, 30000), 0u);
}

}  // namespace
}  // namespace orvana::wintest
