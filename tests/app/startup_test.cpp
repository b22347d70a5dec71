/*
 * Tests the start-up routine Main with an AppFixture environment: the order of its log lines, the
 * values it puts into app.cfg, the registry values it writes, and its result code. Each test seeds
 * settings or LocalMachine values before calling Run. Table tests reset app.cfg and remove the app
 * data folder between cases, so every run goes through database creation again. LogAfterDatabase
 * skips the four lines that lead up to and include the database message.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.h"
#include "app/core_api.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

const std::string kSettingsKey = "Software\\VB and VBA Program Settings\\OrvanaIF\\Settings";

class Startup : public test::AppFixture {
 protected:
  // Main creates the database by copying this template from the program folder.
  void SetUp() override { test::WriteFile(programDir / "empty.db", "template"); }

  StartupResult Run() {
    // The callback counts how often Main gets as far as loading the windows.
    return Main(app, [this] { ++windowsLoaded; });
  }
  std::string DbFile() const { return (env.AppDataFolder() / "data.db").string(); }
  void Setting(const std::string& key, const std::string& value) { SaveSetting(app, key, value); }
  void Machine(const std::string& name, const std::string& value) {
    RegWriteValue(app, RegRoot::LocalMachine, kKeyFileSystem, name, value);
  }
  // Log lines from the first one after the database lines.
  Lines LogAfterDatabase() const {
    Lines all = LogMessages();
    // Skipping four lines assumes the database was created, which logs two lines, so callers
    // remove the data folder first.
    return all.size() > 4 ? Lines(all.begin() + 4, all.end()) : Lines{};
  }

  int windowsLoaded = 0;
};

TEST_F(Startup, FreshInstallationLogAndDefaults) {
  ASSERT_EQ(Run(), StartupResult::Loaded);
  EXPECT_EQ(windowsLoaded, 1);
  EXPECT_EQ(LogMessages(), (Lines{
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
  // The new database is a copy of the template's content.
  EXPECT_EQ(test::ReadFile(DbFile()), "template");
  for (const auto& entry : fs::directory_iterator(env.AppDataFolder()))  // no copy left under another name
    EXPECT_TRUE(entry.path().filename() == "data.db" || entry.path().filename() == "Log.txt") << entry.path();
  const RuntimeConfig& c = app.cfg;
  EXPECT_EQ(c.dataFolder, env.AppDataFolder().string());
  EXPECT_EQ(c.databaseFile, DbFile());
  EXPECT_EQ(c.pdfSubFolder, "/Orvana/PDF");
  EXPECT_FALSE(c.autostart);
  EXPECT_EQ(c.apiKey, "3158204769130472");
  EXPECT_EQ(c.timeZone, "Europe/Berlin");
  EXPECT_EQ(c.requestIntervalSeconds, 0);
  EXPECT_EQ(c.automaticRequests, 0);
  EXPECT_EQ(c.userName, "");
  EXPECT_EQ(c.password, "");
  EXPECT_EQ(c.debugAddresses, 0);
  EXPECT_EQ(c.tickerUrl, "https://cloud.orvana.example/webservice/api/v1/ticker");
  EXPECT_EQ(c.weekTickerUrl, "https://cloud.orvana.example/webservice/api/v1/ticker/week");
  EXPECT_EQ(c.timespanUrl, "https://cloud.orvana.example/webservice/api/v1/unknown..");
  EXPECT_EQ(c.pdfDownloadUrl, "https://cloud.orvana.example/webservice/download/pdf");
  EXPECT_EQ(c.recordsFolder, "");
  EXPECT_EQ(c.pdfFolder, "");
  EXPECT_EQ(c.linkFolder, "");
  EXPECT_EQ(c.iniEnabled, 0);
  EXPECT_EQ(c.shortcutEnabled, 0);
  EXPECT_EQ(c.exportMode, ExportMode::PdfOnly);
  // A fresh start shows no message box.
  EXPECT_TRUE(ui.boxes.empty());
  // No link folder: both switches are written as 0; no setting is written back.
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni"), RegValue(uint32_t{0}));
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled"), RegValue(uint32_t{0}));
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kSettingsKey, "apikey"), RegValue());
}

TEST_F(Startup, DataFolderIsCreatedEvenWithoutTheSharedDataFolder) {
  // Main must create the data folder even when its parent folder is missing.
  fs::remove_all(env.DataHome());
  ASSERT_EQ(Run(), StartupResult::Loaded);
  EXPECT_EQ(app.cfg.dataFolder, env.AppDataFolder().string());
  EXPECT_TRUE(fs::exists(LogFile()));
}

TEST_F(Startup, ExistingDatabaseIsNeverOverwritten) {
  test::WriteFile(env.AppDataFolder() / "data.db", "records");
  Run();
  // With the database already present, the third log line reports it instead of creating it.
  EXPECT_EQ(LogMessages().at(2), "DB-File exists: " + DbFile());
  EXPECT_EQ(test::ReadFile(DbFile()), "records");
}

TEST_F(Startup, MissingTemplateIsLoggedAndStartupGoesOn) {
  fs::remove(programDir / "empty.db");
  ASSERT_EQ(Run(), StartupResult::Loaded);
  const Lines log = LogMessages();
  EXPECT_EQ(log.at(2), "DB-File has to be created");
  // The failure line starts with this prefix and ends in ", " and the path; the error text between
  // them is not checked.
  EXPECT_EQ(log.at(3).rfind("DB-File creation FAILED: ", 0), 0u) << log.at(3);
  EXPECT_EQ(log.at(3).substr(log.at(3).size() - DbFile().size() - 2), ", " + DbFile());
  EXPECT_EQ(log.back(), "OrvanaIF Main-Starting procedure finished");
}

TEST_F(Startup, SecondInstanceIsRefused) {
  // A second platform object takes the single-instance claim first, so Main stops after the
  // database step and before loading the windows.
  test::TestPlatform running{programDir.string()};
  ASSERT_TRUE(running.ClaimSingleInstance());
  EXPECT_EQ(Run(), StartupResult::SecondInstance);
  EXPECT_EQ(windowsLoaded, 0);
  EXPECT_EQ(ui.boxes, (Lines{"OrvanaIF application is already running, check/click the symbol in the taskinfo area."}));
  EXPECT_EQ(LogMessages(), (Lines{
                               "################################################start",
                               "OrvanaIF started.",
                               "DB-File has to be created",
                               "DB-File created: " + DbFile(),
                               "OrvanaIF application is already running..., closing new instance.",
                           }));
}

TEST_F(Startup, OldWindowsIsRefused) {
  // Version 6.0 is refused before the database step, so no database file is made.
  os.version = OsVersion{true, 6, 0};
  EXPECT_EQ(Run(), StartupResult::OldOs);
  EXPECT_EQ(windowsLoaded, 0);
  EXPECT_EQ(ui.boxes, (Lines{"OrvanaIF expects Win7 or above and does not work on OS-Versions below Win7. "
                             "Closing OrvanaIF ..."}));
  EXPECT_EQ(LogMessages(), (Lines{"################################################start", "OrvanaIF started.",
                                  "OrvanaIF expects Win7 or above..., closing app."}));
  EXPECT_FALSE(fs::exists(DbFile()));
}

TEST_F(Startup, RecordsFolderVariants) {
  const std::string records = env.MakeDir("records").string();
  struct Case {
    const char* name;
    std::string recordsValue, baseValue;
    Lines logged;
    std::string recordsFolder;
  } cases[] = {
      {"existing", records + "/", "", {"PDF File Directory: " + records + "/Orvana/PDF"}, records},
      {"missing folder", records + "/gone", "", {"PDF File Directory: "}, ""},
      {"none, base folder",
       "",
       "/srv/kuvo/",
       {"No Kuvo RecordsFolder in Registry detected.", "Kuvo BaseFolder in Registry detected: /srv/kuvo",
        "PDF File Directory: "},
       ""},
  };
  for (const Case& k : cases) {
    fs::remove_all(env.AppDataFolder());
    Machine("RecordsFolder", k.recordsValue);
    Machine("BaseFolder", k.baseValue);
    Setting("request_timer_time", "300");
    // Reset the config so that no value from the previous case carries over.
    app.cfg = RuntimeConfig{};
    Run();
    Lines log = LogAfterDatabase();
    // Only the leading log lines that this case lists are compared.
    log.resize(k.logged.size());
    EXPECT_EQ(log, k.logged) << k.name;
    EXPECT_EQ(app.cfg.recordsFolder, k.recordsFolder) << k.name;
    EXPECT_EQ(app.cfg.requestIntervalSeconds, 300) << k.name;
    // Automatic requests are turned on only when a records folder was found.
    EXPECT_EQ(app.cfg.automaticRequests, k.recordsFolder.empty() ? 0 : 1) << k.name;
  }
  EXPECT_TRUE(fs::is_directory(records + "/Orvana/PDF"));
  EXPECT_FALSE(fs::exists(records + "/gone"));
}

TEST_F(Startup, LinkFolderAndExportSwitches) {
  struct Case {
    const char* link;
    uint32_t ini, lnk;
    int16_t iniFlag, lnkFlag, mode;
  } cases[] = {{"/srv/links/", 1, 0, 1, 0, 1}, {"/srv/links", 0, 1, 0, 1, 2}, {"/srv/links", 1, 1, 1, 1, 3},
               {"/srv/links", 2, 1, 0, 1, 2},  {"/srv/links", 2, 2, 0, 0, 0}, {"", 1, 1, 0, 0, 0}};
  for (const Case& k : cases) {
    fs::remove_all(env.AppDataFolder());
    RegWriteValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", k.link);
    RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", k.ini);
    RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", k.lnk);
    app.cfg = RuntimeConfig{};
    Run();
    // A trailing slash on the link folder is removed.
    const std::string folder = *k.link ? "/srv/links" : "";
    EXPECT_EQ(app.cfg.linkFolder, folder);
    EXPECT_EQ(app.cfg.iniEnabled, k.iniFlag) << k.ini << k.lnk;
    EXPECT_EQ(app.cfg.shortcutEnabled, k.lnkFlag) << k.ini << k.lnk;
    EXPECT_EQ(app.cfg.exportMode, static_cast<ExportMode>(k.mode)) << k.ini << k.lnk;
    const Lines log = LogMessages();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Lines(log.end() - 4, log.end()),
              (Lines{"Write Ini/Lnk File directory: " + folder, "Write Ini File enabled: " + std::to_string(k.iniFlag),
                     "Write Lnk File enabled: " + std::to_string(k.lnkFlag),
                     "OrvanaIF Main-Starting procedure finished"}));
  }
  EXPECT_FALSE(fs::exists("/srv/links"));  // start-up does not create the link folder
}

TEST_F(Startup, StoredSettings) {
  // " 1 " converts to 1 once the spaces are trimmed, so autostart is on, while "abc" below gives
  // an interval of 0.
  Setting("autostart", " 1 ");
  Setting("apikey", "key-1");
  Setting("timezone", "Europe/Vienna");
  Setting("request_timer_time", "abc");
  // The user name and password are stored scrambled and are decoded during start-up.
  Setting("param1", EncodeSetting(app, "praxis"));
  Setting("param2", EncodeSetting(app, "geheim"));
  // request_data_url0 replaces only the ticker address; the others keep their defaults.
  Setting("request_data_url0", "https://example.test/t");
  Run();
  EXPECT_TRUE(app.cfg.autostart);
  EXPECT_EQ(app.cfg.apiKey, "key-1");
  EXPECT_EQ(app.cfg.timeZone, "Europe/Vienna");
  EXPECT_EQ(app.cfg.requestIntervalSeconds, 0);
  EXPECT_EQ(app.cfg.userName, "praxis");
  EXPECT_EQ(app.cfg.password, "geheim");
  EXPECT_EQ(app.cfg.tickerUrl, "https://example.test/t");
  EXPECT_EQ(app.cfg.weekTickerUrl, "https://cloud.orvana.example/webservice/api/v1/ticker/week");
}

TEST_F(Startup, NumbersThatDoNotConvertGiveZero) {
  Setting("autostart", "yes");
  // 40000 is outside the int16 range, so the interval falls back to 0.
  Setting("request_timer_time", "40000");
  Setting("debug", "x");
  Run();
  EXPECT_FALSE(app.cfg.autostart);
  EXPECT_EQ(app.cfg.requestIntervalSeconds, 0);
  EXPECT_EQ(app.cfg.debugAddresses, 0);
}

TEST_F(Startup, DebugModeUsesTheDebugAddresses) {
  // Debug mode reads the addresses from the _debug settings. Those not set are empty instead of
  // falling back to the normal defaults.
  Setting("debug", "1");
  Setting("request_data_url2_debug", "http://127.0.0.1:8080/timespan");
  Run();
  EXPECT_EQ(LogAfterDatabase().at(0), "OrvanaIF running in DEBUG MODE !!!");
  EXPECT_EQ(app.cfg.debugAddresses, 1);
  EXPECT_EQ(app.cfg.tickerUrl, "");
  EXPECT_EQ(app.cfg.weekTickerUrl, "");
  EXPECT_EQ(app.cfg.timespanUrl, "http://127.0.0.1:8080/timespan");
  EXPECT_EQ(app.cfg.pdfDownloadUrl, "");
}

TEST_F(Startup, AutostartEntryTurnsTheSettingOn) {
  for (RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser}) {
    // Both autostart folders are cleared so that only this round's root holds a desktop entry.
    fs::remove_all(env.ConfigDirs() / "autostart");
    fs::remove_all(env.ConfigHome() / "autostart");
    Setting("autostart", "0");
    test::WriteFile(PosixPlatform::AutostartFile(root), "[Desktop Entry]\nExec=OrvanaIF\n");
    app.cfg = RuntimeConfig{};
    Run();
    EXPECT_TRUE(app.cfg.autostart);
    // Finding the entry also saves "1" as the autostart setting.
    EXPECT_EQ(GetSetting(app, "autostart", ""), "1");
  }
}

}  // namespace
}  // namespace orvana
