// OrvanaIF on Windows: start-up, then the main window in the tray until
// "Close" or the end of the Windows session.
#include <windows.h>
#include <commctrl.h>

#include <string>
#undef MessageBox  // names of the program's own methods
#undef RegDeleteValue

#include "app/clock.h"
#include "app/core_api.h"
#include "app/platform/dll_search_win.h"
#include "app/platform/platform_win.h"
#include "app/watchdog.h"
#include "forms/main_form.h"
#include "service/service_client.h"
#include "store/record_store.h"
#include "ui/win32/startup_ui.h"
#include "ui/win32/win32_screen.h"
#include "ui/win32/win_handles.h"

namespace {

// For tests of the watchdog: while the file ORVANA_BLOCK_WINDOW_WHILE names
// exists, the window thread is held inside a timer of its own, as a stuck
// call would hold it.
std::wstring heldWhile;

void CALLBACK HoldWhileFileExists(HWND, UINT, UINT_PTR, DWORD) {
  while (GetFileAttributesW(heldWhile.c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(50);
}

void HoldWindowWhileFileExists() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"ORVANA_BLOCK_WINDOW_WHILE", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  heldWhile = path;
  SetTimer(nullptr, 0, 1000, HoldWhileFileExists);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  orvana::LoadDllsFromSystem32Only();
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_DATE_CLASSES |
                                            ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  orvana::win::ComApartment com;  // the folder chooser needs a single-threaded apartment

  orvana::WinPlatform platform;
  orvana::SystemClock clock;
  orvana::win::StartupUi startupUi;
  orvana::AppContext app(platform, clock, startupUi);
  app.checkDatabaseCopy = orvana::CheckDatabaseCopy;
  orvana::RecordStore store(app);
  orvana::ServiceClient client(app);
  orvana::win::Win32Screen screen(instance);
  orvana::MainForm form(app, store, client, screen);
  screen.SetForm(&form);

  form.WindowWatchdog().SetLimit(orvana::WatchdogLimitSetting());
  const orvana::StartupResult result = orvana::Main(app, [&] {
    if (!screen.Create()) return;
    app.ui = &form;
    form.Load();
  });
  if (result != orvana::StartupResult::Loaded || !screen.Hwnd()) return 1;
  // Only a program that came up asks: a refused second start or a refused
  // data folder must not be started again and again.
  if (!orvana::AskToBeRestarted()) app.WriteLog("Windows does not restart OrvanaIF after a crash.");
  HoldWindowWhileFileExists();
  const int status = screen.RunMessageLoop();
  form.Unload();
  app.ui = &startupUi;
  return status;
}
