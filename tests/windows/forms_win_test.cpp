// The forms as the Windows build compiles them, on a fake screen: load,
// a timed request through WinHTTP against the stand-in service, the records
// page, a recording's dialog and the closing lines, in a Wine prefix.
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "wine_fixture.h"
// After wine_fixture.h, which takes the A/W macros away again.
#include "app/core_api.h"
#include "forms/fake_screen.h"
#include "forms/main_form.h"
#include "service/service_client.h"
#include "store/record_store.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;
using test::FakeDialogScreen;
using test::FakeScreen;
using C = ControlId;

class FormsWin : public WineFixture {
 protected:
  void SetUp() override {
    WineFixture::SetUp();
    if (IsSkipped()) return;
    const char* url = std::getenv("ORVANA_STANDIN_URL");
    base = url ? url : "";
    if (base.empty()) GTEST_SKIP() << "ORVANA_STANDIN_URL names no stand-in service";
    ConfigureExport(base);
  }
  void TearDown() override {
    app.ui = &ui;
    WineFixture::TearDown();
  }
  std::string base;
};

TEST_F(FormsWin, LoadRequestDialogAndClose) {
  RecordStore store(app);
  ServiceClient client(app);
  FakeScreen screen;
  MainForm form(app, store, client, screen);
  ASSERT_EQ(Main(app, [&] {
              app.ui = &form;
              form.Load();
            }),
            StartupResult::Loaded);
  EXPECT_FALSE(screen.windowVisible);
  EXPECT_EQ(screen.Text(C::LogFileBox), Utf8Of(DataFolder() / "Log.txt"));
  EXPECT_EQ(screen.Text(C::MainWindow), "OrvanaIF V1.0.2");

  for (int i = 0; i < 10; ++i) {
    form.Tick();
    form.Cycle().WaitForRequest();
  }
  EXPECT_NE(screen.Text(C::StatusLabel).find("Request successful"), std::string::npos) << screen.Text(C::StatusLabel);
  const auto& grid = screen[C::RecordsGrid];
  ASSERT_FALSE(grid.rows.empty());
  EXPECT_TRUE(grid.visible);
  EXPECT_EQ(grid.currentRow, 0);
  EXPECT_EQ(screen.Text(C::CountdownLabel), "10");

  // The newest recording's INI file, written again from its stored JSON.
  const std::string ini = grid.rows[0][grid.columns.size() - 4];
  fs::remove(PathOf(ini));
  screen.onDialog = [&](DialogForm& d, FakeDialogScreen& s) {
    EXPECT_EQ(s.texts[C::IniPathBox], ini);
    d.WriteIniFileAgain();
  };
  form.OpenSelectedRecording();
  EXPECT_TRUE(fs::exists(PathOf(ini)));
  EXPECT_EQ(screen.boxes, std::vector<std::string>{"File created: " + ini});

  // Open: the recording's own PDF (its folder's name in another case, as
  // Windows compares), never a program a planted row names, nor a way out
  // of the PDF folder.
  const std::string pdf = grid.rows[0][grid.columns.size() - 2];
  const std::vector<std::string> tried = {"C:\\Windows\\System32\\calc.exe",
                                          app.cfg.pdfFolder + "\\..\\..\\x.pdf",
                                          "\\\\server\\share\\x.pdf"};
  std::string upper = pdf;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  screen.boxes.clear();
  screen.onDialog = [&](DialogForm& d, FakeDialogScreen& s) {
    for (const std::string& path : tried) {
      s.texts[C::PdfPathBox] = path;
      d.OpenPdf();
    }
    s.texts[C::PdfPathBox] = upper;
    d.OpenPdf();
  };
  form.OpenSelectedRecording();
  EXPECT_EQ(screen.opened, std::vector<std::string>{upper});
  ASSERT_EQ(screen.boxes.size(), tried.size());
  for (std::size_t i = 0; i < tried.size(); ++i)
    EXPECT_EQ(screen.boxes[i], "Der Pfad liegt nicht im eingestellten Ordner und wird nicht geöffnet: " + tried[i]);

  form.CloseFromTray();
  EXPECT_EQ(screen.programEnds, 1);
  const auto log = LogMessages(LogFile());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "OrvanaIF Application closed manually");
  EXPECT_EQ(log.back(), std::string(48, '#') + "end");
  for (const auto& line : log) EXPECT_EQ(line.find("Failure"), std::string::npos) << line;
}

}  // namespace
}  // namespace orvana::wintest
