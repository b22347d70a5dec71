// "--figures": a measurement, not a test. Starts OrvanaIF.exe configured for
// the stand-in and prints the time from start to its tray icon and its
// working set once the first export is done and it idles, then closes it
// from the tray menu.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/clock.h"
#include "app/platform/platform_win.h"
#include "app/ui_port.h"
#include "standin_config.h"
#include "ui/win32/tray_icon.h"
#include "ui/win32/win32_screen.h"
#include "window_driver.h"
#include "wine_fixture.h"
// After the fixture, which settles the Windows header's A/W names.
#include <psapi.h>

namespace orvana::wintest {
namespace fs = std::filesystem;

int RunFigures() {
  if (StandinUrl().empty()) {
    std::fprintf(stderr, "ORVANA_STANDIN_URL names no stand-in service\n");
    return 2;
  }
  WipeProgramState();
  WinPlatform os;
  FixedClock clock{DateTime{2020, 11, 18, 7, 5, 9}};
  NullUi ui;
  AppContext app{os, clock, ui};
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const fs::path work = fs::path(temp) / "orvana-figures";
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work / "records");
  fs::create_directories(work / "links");
  WriteStandinConfiguration(app, work / "records", work / "links", "1");

  const fs::path exe = ProgramDir() / "OrvanaIF.exe";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring line = L"\"" + exe.wstring() + L"\"";
  const auto start = std::chrono::steady_clock::now();
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, exe.parent_path().wstring().c_str(),
                      &si, &pi))
    return 3;
  HWND owner = nullptr;
  const bool tray = WaitUntil([&] { return (owner = FirstTopLevel(win::kTrayOwnerClass, pi.dwProcessId, false)); }, 60s);
  const auto trayAt = std::chrono::steady_clock::now();
  const bool exported =
      WaitUntil([&] { return CountFiles(work / "records" / "Orvana" / "PDF", ".pdf") > 0; }, 120s);
  // A few idle seconds after the export (the timer keeps asking; nothing new comes).
  WaitUntil([] { return false; }, 5s);
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof(pmc);
  GetProcessMemoryInfo(pi.hProcess, &pmc, sizeof(pmc));
  std::printf("start to tray icon: %lld ms%s\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(trayAt - start).count()),
              tray ? "" : " (no tray icon)");
  std::printf("working set after the first export, idle: %llu KiB (peak %llu KiB)%s\n",
              static_cast<unsigned long long>(pmc.WorkingSetSize / 1024),
              static_cast<unsigned long long>(pmc.PeakWorkingSetSize / 1024), exported ? "" : " (no export)");
  if (owner) {
    PostMessageW(owner, win::kTrayCallback, MAKEWPARAM(20, 20), MAKELPARAM(WM_CONTEXTMENU, win::kTrayId));
    if (HWND popup = WaitForPopupMenu(pi.dwProcessId)) ChooseMenuItem(popup, 1);
  }
  if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  fs::remove_all(work, ec);
  return tray && exported ? 0 : 1;
}

}  // namespace orvana::wintest
