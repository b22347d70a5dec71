// Start-up on Windows: the data folder below the common application data,
// the database from the template beside the executable, settings and
// registry read into the configuration, the log lines, one instance only.
#include <filesystem>

#include "app/core_api.h"
#include "app/platform/text_win.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Every test starts from the fixture's app and registry. Run calls Main with a callback that only
// counts how often the window would be loaded, so a test can see whether start-up got that far.
class StartupWin : public WineFixture {
 protected:
  StartupResult Run() {
    return Main(app, [this] { ++windowsLoaded; });
  }
  // The path the start-up log names in its "DB-File" lines, converted with the same Utf8Of as the
  // expected values.
  std::string DbFile() const { return Utf8Of(DataFolder() / "data.db"); }
  int windowsLoaded = 0;
};

// A profile with no registry values and no settings. Start-up creates the database, logs empty
// folders and both switches as 0, and runs on built-in defaults.
TEST_F(StartupWin, FreshProfileRunsOnDefaults) {
  ASSERT_EQ(Run(), StartupResult::Loaded);
  EXPECT_EQ(windowsLoaded, 1);
  EXPECT_EQ(LogMessages(LogFile()), (Lines{
                                        "################################################start",
                                        "OrvanaIF started.",
                                        "DB-File has to be created",
                                        "DB-File created: " + DbFile(),
                                        "No Kuvo RecordsFolder in Registry detected.",
                                        "No Kuvo BaseFolder in Registry detected.",
                                        "PDF File Directory: ",
                                        "Write Ini/Lnk File directory: ",
                                        "Write Ini File enabled: 0",
                                        "Write Lnk File enabled: 0",
                                        "OrvanaIF Main-Starting procedure finished",
                                    }));
  // The new data.db is a byte-for-byte copy of the empty.db template in the program folder.
  EXPECT_EQ(ReadBytes(DbFile()), ReadBytes(ProgramDir() / "empty.db"));
  const RuntimeConfig& c = app.cfg;
  EXPECT_EQ(c.dataFolder, Utf8Of(DataFolder()));
  EXPECT_EQ(c.pdfSubFolder, "\\Orvana\\PDF");
  EXPECT_FALSE(c.autostart);
  EXPECT_EQ(c.apiKey, "3158204769130472");
  EXPECT_EQ(c.timeZone, "Europe/Berlin");
  EXPECT_EQ(c.requestIntervalSeconds, 0);
  EXPECT_EQ(c.userName, "");
  EXPECT_EQ(c.password, "");
  // With neither the ini switch nor the shortcut switch on, only PDFs are exported.
  EXPECT_EQ(c.exportMode, ExportMode::PdfOnly);
  // Without a link folder both switches are written as 0.
  EXPECT_EQ(std::get<uint32_t>(os.RegRead(RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni")), 0u);
  EXPECT_EQ(std::get<uint32_t>(os.RegRead(RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled")), 0u);
  // Defaults are not written back.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      os.RegRead(RegRoot::CurrentUser, "Software\\VB and VBA Program Settings\\OrvanaIF\\Settings", "apikey")));
}

// The registry and the settings as a configured workstation has them, with a login stored encoded
// and a Run entry present.
TEST_F(StartupWin, ConfiguredWorkstationAndScrambledLogin) {
  // "Ü" crosses the ANSI boundary twice: into the registry and back.
  const fs::path records = work / PathOf("Kuvo Aufbereitung \xC3\x9C");
  fs::create_directories(records);
  const fs::path links = MakeDir("links");
  os.RegWriteText(RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder", Utf8Of(records));
  os.RegWriteText(RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", Utf8Of(links));
  os.RegWriteDword(RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", 1);
  os.RegWriteDword(RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", 1);
  // This Run entry is what makes start-up report autostart and write "1" to the autostart setting.
  os.RegWriteText(RegRoot::CurrentUser, kKeyRun, "OrvanaIF", "C:\\Orvana\\OrvanaIF.exe");
  SaveSetting(app, "request_timer_time", "30");
  const std::string storedUser = EncodeSetting(app, "Schwester J\xC3\xBCrgen");
  const std::string storedPassword = EncodeSetting(app, "geheim;1");
  SaveSetting(app, "param1", storedUser);
  SaveSetting(app, "param2", storedPassword);
  // The stored form differs from the plain name, so the values read into the configuration must
  // come from decoding.
  EXPECT_NE(storedUser, "Schwester J\xC3\xBCrgen");

  ASSERT_EQ(Run(), StartupResult::Loaded);
  const RuntimeConfig& c = app.cfg;
  EXPECT_EQ(c.userName, "Schwester J\xC3\xBCrgen");
  EXPECT_EQ(c.password, "geheim;1");
  EXPECT_TRUE(c.autostart);
  EXPECT_EQ(os.GetSetting("OrvanaIF", "Settings", "autostart", ""), "1");
  // With 30 seconds stored, automatic requests are switched on.
  EXPECT_EQ(c.requestIntervalSeconds, 30);
  EXPECT_EQ(c.automaticRequests, 1);
  EXPECT_EQ(c.recordsFolder, Utf8Of(records));
  // The PDF folder is the records folder joined with pdfSubFolder, and start-up creates it on
  // disk.
  EXPECT_EQ(c.pdfFolder, Utf8Of(records) + "\\Orvana\\PDF");
  EXPECT_TRUE(fs::is_directory(records / "Orvana" / "PDF"));
  EXPECT_EQ(c.linkFolder, Utf8Of(links));
  EXPECT_EQ(c.iniEnabled, 1);
  EXPECT_EQ(c.shortcutEnabled, 1);
  // A link folder with both switches at 1 selects the mode that writes an ini file and a shortcut.
  EXPECT_EQ(c.exportMode, ExportMode::IniAndShortcut);
  const Lines log = LogMessages(LogFile());
  ASSERT_GE(log.size(), 8u);
  // The log is written in the ANSI code page on Windows.
  EXPECT_EQ(Lines(log.end() - 5, log.end()), (Lines{
                                                 Utf8ToAnsi("PDF File Directory: " + c.pdfFolder),
                                                 "Write Ini/Lnk File directory: " + Utf8Of(links),
                                                 "Write Ini File enabled: 1",
                                                 "Write Lnk File enabled: 1",
                                                 "OrvanaIF Main-Starting procedure finished",
                                             }));
}

// The first Run keeps its single-instance claim for the rest of the test. The child process then
// starts up against the same data folder and registry.
TEST_F(StartupWin, SecondInstanceIsRefusedAfterItsFirstLogLines) {
  ASSERT_EQ(Run(), StartupResult::Loaded);  // this process now holds the claim
  const fs::path self = ProgramDir() / "orvana_windows_tests.exe";
  const ProcessResult child = RunProcess(L"\"" + self.wstring() + L"\" --orvana-startup-child");
  // An exit code of 7 marks the refused second instance. Its message box text appears in the
  // child's output.
  EXPECT_EQ(child.exitCode, 7u) << child.output;
  EXPECT_NE(child.output.find("box: OrvanaIF application is already running, check/click the symbol in the "
                              "taskinfo area."),
            std::string::npos)
      << child.output;
  const Lines log = LogMessages(LogFile());
  ASSERT_GE(log.size(), 4u);
  // The child's last four lines: it finds the database this process created before it refuses. The
  // single-instance check therefore comes after the database step and after the first log lines.
  EXPECT_EQ(Lines(log.end() - 4, log.end()), (Lines{
                                                 "################################################start",
                                                 "OrvanaIF started.",
                                                 "DB-File exists: " + DbFile(),
                                                 "OrvanaIF application is already running..., closing new instance.",
                                             }));
}

}  // namespace
}  // namespace orvana::wintest
