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
  // Unload runs while all objects still exist, and the pump lets the messages it caused run before
  // anything is destroyed.
  if (form) form->Unload();
  Pump();
  // The form was built with references to store, client and screen, so it is destroyed first.
  form.reset();
  screen.reset();
  client.reset();
  store.reset();
  // The Unload's WM_QUIT belongs to this test only.
  MSG m;
  // Removes every WM_QUIT left in this thread's queue, so the next test's message loops do not end
  // at once.
  while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  WineFixture::TearDown();
}

void WindowFixture::Configure(const std::string& interval, const std::string& base) {
  records = MakeDir("records");
  links = MakeDir("links");
  WriteServiceConfiguration(app, base, records, links, interval);
}

void WindowFixture::Load() {
  store = std::make_unique<RecordStore>(app);
  client = std::make_unique<ServiceClient>(app);
  screen = std::make_unique<win::Win32Screen>(GetModuleHandleW(nullptr));
  form = std::make_unique<MainForm>(app, *store, *client, *screen);
  screen->SetForm(form.get());
  // Shell opens are recorded in opened instead of being carried out.
  screen->shellOpenHook = [this](const std::string& p) { opened.push_back(p); };
  const StartupResult r = Main(app, [&] {
    ASSERT_TRUE(screen->Create());
    app.ui = form.get();
    form->Load();
  });
  ASSERT_EQ(r, StartupResult::Loaded);
  ASSERT_TRUE(screen->Hwnd());
}

void WindowFixture::Click(int id) {
  HWND c = Control(id);
  // Sent, not posted, so the parent has handled the command when Click returns.
  SendMessageW(GetParent(c), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
}

bool WindowFixture::StartRequest() {
  Click(IDC_REQUEST);
  return WaitUntil([&] { return Text(IDC_REQUEST) == "Start Request" && !form->Cycle().Running(); }, 60s);
}

void WindowFixture::SelectTab(int page) {
  HWND tab = GetDlgItem(screen->Hwnd(), IDC_TAB);
  TabCtrl_SetCurSel(tab, page);
  // Setting the selection from code sends no TCN_SELCHANGE, so the fixture sends the notification
  // to the window as a user's click would.
  NMHDR n{tab, IDC_TAB, static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageW(screen->Hwnd(), WM_NOTIFY, IDC_TAB, reinterpret_cast<LPARAM>(&n));
}

fs::path WindowFixture::ScreenshotDir() const {
  const char* dir = std::getenv("ORVANA_SCREENSHOT_DIR");
  // An unset or empty variable gives an empty path.
  return dir && *dir ? PathOf(dir) : fs::path();
}

}  // namespace orvana::wintest
