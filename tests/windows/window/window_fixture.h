#pragma once
// The Windows window in this process: the real skin on the real core, the
// real platform (registry and folders of the throw-away prefix) and WinHTTP
// against the stand-in. The test thread is the window's UI thread.
#include <filesystem>
#include <memory>

#include "service/service_client.h"
#include "standin_config.h"
#include "store/record_store.h"
#include "forms/main_form.h"
#include "ui/win32/win32_screen.h"
#include "window_driver.h"
#include "wine_fixture.h"

namespace orvana::wintest {

class WindowFixture : public WineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Configures for the stand-in, or the service below `base` (interval as stored).
  void Configure(const std::string& interval, const std::string& base = StandinUrl());
  // Start-up with the window, as OrvanaIF.exe runs it.
  void Load();
  HWND Control(int id) const { return screen->Control(id); }
  std::string Text(int id) const { return WindowTextUtf8(Control(id)); }
  // A click as the button's parent hears it.
  void Click(int id);
  // "Start Request" pressed, then this thread's messages run until the
  // request has ended and the window has shown what came of it (the button's
  // caption comes back last). False when it did not end in time.
  bool StartRequest();
  void SelectTab(int page);
  std::filesystem::path ScreenshotDir() const;

  std::filesystem::path records, links;
  std::unique_ptr<RecordStore> store;
  std::unique_ptr<ServiceClient> client;
  std::unique_ptr<win::Win32Screen> screen;
  std::unique_ptr<MainForm> form;
  std::vector<std::string> opened;  // ShellOpen calls
};

}  // namespace orvana::wintest
