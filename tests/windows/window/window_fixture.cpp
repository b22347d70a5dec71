#include "window_fixture.h"

#include <commctrl.h>

#include <cstdlib>

#include "app/core_api.h"
#include "ui/win32/resource.h"

namespace orvana::wintest {
namespace fs = std::filesystem;

void WindowFixture::SetUp() {
  WineFixture::SetUp();
  if (IsSkipped()) return;
  if (StandinUrl().empty()) GTEST_SKIP() << "ORVANA_STANDIN_URL names no stand-in service";
}

void WindowFixture::TearDown() {
  if (window) window->Unload();
  Pump();
  window.reset();
  client.reset();
  store.reset();
  // The Unload's WM_QUIT belongs to this test only.
  MSG m;
  while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  WineFixture::TearDown();
}

void WindowFixture::Configure(const std::string& interval) {
  records = MakeDir("records");
  links = MakeDir("links");
  WriteStandinConfiguration(app, records, links, interval);
}

void WindowFixture::Load() {
  store = std::make_unique<RecordStore>(app);
  client = std::make_unique<ServiceClient>(app);
  const StartupResult r = Main(app, [&] {
    window = std::make_unique<win::MainWindow>(app, *store, *client, GetModuleHandleW(nullptr));
    ASSERT_TRUE(window->Create());
    window->shellOpenHook = [this](const std::string& p) { opened.push_back(p); };
    app.ui = window.get();
    window->Form_Load();
  });
  ASSERT_EQ(r, StartupResult::Loaded);
  ASSERT_TRUE(window && window->Hwnd());
}

void WindowFixture::Click(int id) {
  HWND c = Control(id);
  SendMessageW(GetParent(c), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
}

void WindowFixture::SelectTab(int page) {
  HWND tab = GetDlgItem(window->Hwnd(), IDC_TAB);
  TabCtrl_SetCurSel(tab, page);
  NMHDR n{tab, IDC_TAB, static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageW(window->Hwnd(), WM_NOTIFY, IDC_TAB, reinterpret_cast<LPARAM>(&n));
}

fs::path WindowFixture::ScreenshotDir() const {
  const char* dir = std::getenv("ORVANA_SCREENSHOT_DIR");
  return dir && *dir ? PathOf(dir) : fs::path();
}

}  // namespace orvana::wintest
