// OrvanaIF on Windows: start-up, then the main window in the tray until
// "Close" or the end of the Windows session.
#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "app/clock.h"
#include "app/core_api.h"
#include "app/platform/platform_win.h"
#include "service/service_client.h"
#include "store/record_store.h"
#include "ui/win32/main_window.h"
#include "ui/win32/startup_ui.h"
#include "ui/win32/win_handles.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_DATE_CLASSES |
                                            ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  orvana::win::ComApartment com;

  orvana::WinPlatform platform;
  orvana::SystemClock clock;
  orvana::win::StartupUi startupUi;
  orvana::AppContext app(platform, clock, startupUi);
  orvana::RecordStore store(app);
  orvana::ServiceClient client(app);
  std::unique_ptr<orvana::win::MainWindow> window;

  const orvana::StartupResult result = orvana::Main(app, [&] {
    window = std::make_unique<orvana::win::MainWindow>(app, store, client, instance);
    if (!window->Create()) return;
    app.ui = window.get();
    window->Form_Load();
  });
  if (result != orvana::StartupResult::Loaded || !window || !window->Hwnd()) return 1;
  const int status = window->RunMessageLoop();
  window->Unload();
  app.ui = &startupUi;
  return status;
}
