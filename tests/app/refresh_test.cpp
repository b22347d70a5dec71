#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.h"
#include "app/core_api.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// Start-up has run with a records folder, a link folder and INI export on.
class Refresh : public test::AppFixture {
 protected:
  void SetUp() override {
    test::WriteFile(programDir / "empty.db", "template");
    RegWriteValue(app, RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder", records);
    RegWriteValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", links);
    RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", 1);
    RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", 0);
    SaveSetting(app, "request_timer_time", "60");
    ASSERT_EQ(Main(app, nullptr), StartupResult::Loaded);
    ASSERT_EQ(app.cfg.exportMode, ExportMode::IniOnly);
    ASSERT_EQ(app.cfg.automaticRequests, 1);
    logged = LogMessages().size();
  }
  // Lines written since the last call.
  Lines NewLines() {
    Lines all = LogMessages();
    Lines fresh(all.begin() + static_cast<long>(logged), all.end());
    logged = all.size();
    return fresh;
  }

  std::string records = env.MakeDir("records").string();
  std::string links = env.MakeDir("links").string();
  size_t logged = 0;
};

TEST_F(Refresh, NothingChangedWritesNothing) {
  RefreshRuntimeConfig(app);
  EXPECT_EQ(NewLines(), Lines{});
  RefreshRuntimeConfig(app);
  EXPECT_EQ(NewLines(), Lines{});
  EXPECT_EQ(app.cfg.exportMode, ExportMode::IniOnly);
  EXPECT_EQ(app.cfg.automaticRequests, 1);
}

TEST_F(Refresh, UsesTheRefreshDefaultAddressesSilently) {
  EXPECT_EQ(app.cfg.tickerUrl, "https://cloud.orvana.example/webservice/api/v1/ticker");
  RefreshRuntimeConfig(app);
  EXPECT_EQ(app.cfg.tickerUrl, "https://cloud.orvana.example/webservice/api/v1/recordings/ticker");
  EXPECT_EQ(app.cfg.weekTickerUrl, "https://cloud.orvana.example/webservice/api/v1/recordings/ticker/week");
  EXPECT_EQ(app.cfg.timespanUrl, "https://cloud.orvana.example/webservice/api/v1/recordings/timespan");
  EXPECT_EQ(app.cfg.pdfDownloadUrl, "https://cloud.orvana.example/webservice/download/pdf");
  SaveSetting(app, "debug", "1");
  SaveSetting(app, "request_data_url0_debug", "http://127.0.0.1:1/t");
  RefreshRuntimeConfig(app);
  EXPECT_EQ(app.cfg.debugAddresses, 1);
  EXPECT_EQ(app.cfg.tickerUrl, "http://127.0.0.1:1/t");
  EXPECT_EQ(app.cfg.weekTickerUrl, "");
  EXPECT_EQ(NewLines(), Lines{});
}

TEST_F(Refresh, NewRecordsFolderIsLoggedAndCreated) {
  const std::string moved = env.Root().string() + "/new/records";
  RegWriteValue(app, RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder", moved + "/");
  RefreshRuntimeConfig(app);
  EXPECT_EQ(NewLines(), (Lines{"RecordsFolder Path changed manually or by other system during runtime.",
                               "PREVIOUS RecordsFolder Path: " + records, "NEW RecordsFolder Path: " + moved}));
  EXPECT_EQ(app.cfg.recordsFolder, moved);
  EXPECT_EQ(app.cfg.pdfFolder, moved + "/Orvana/PDF");
  EXPECT_TRUE(fs::is_directory(moved + "/Orvana/PDF"));
}

TEST_F(Refresh, CompanionNotDoneYetGoesBackToTheRegistry) {
  app.cfg.recordsFolder = "/chosen/on/the/settings/page";
  RefreshRuntimeConfig(app);
  EXPECT_EQ(NewLines(), (Lines{"RecordsFolder Path changed manually or by other system during runtime.",
                               "PREVIOUS RecordsFolder Path: /chosen/on/the/settings/page",
                               "NEW RecordsFolder Path: " + records}));
  EXPECT_EQ(app.cfg.recordsFolder, records);
}

TEST_F(Refresh, RemovedRecordsFolderStopsTimedRequests) {
  os.RegDeleteValue(RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder");
  RefreshRuntimeConfig(app);
  EXPECT_EQ(NewLines(), (Lines{"RecordsFolder Path changed manually or by other system during runtime.",
                               "PREVIOUS RecordsFolder Path: " + records, "NEW RecordsFolder Path: "}));
  EXPECT_EQ(app.cfg.recordsFolder, "");
  EXPECT_EQ(app.cfg.pdfFolder, records + "/Orvana/PDF");
  EXPECT_EQ(app.cfg.automaticRequests, 0);
}

TEST_F(Refresh, RemovedLinkFolderSwitchesExportOff) {
  os.RegDeleteValue(RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder");
  RefreshRuntimeConfig(app);
  EXPECT_EQ(NewLines(), (Lines{"Ini/LinkFolder Path changed manually or by other system during runtime.",
                               "PREVIOUS Ini/LinkFolder Path: " + links, "NEW Ini/LinkFolder Path: ",
                               "EnabledIni Flag changed manually or by other system during runtime.",
                               "PREVIOUS EnabledIni Flag: 1", "NEW EnabledIni Flag: 0"}));
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni"), RegValue(uint32_t{0}));
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled"), RegValue(uint32_t{0}));
  EXPECT_EQ(app.cfg.linkFolder, "");
  EXPECT_EQ(app.cfg.exportMode, ExportMode::PdfOnly);
}

TEST_F(Refresh, NewLinkFolderIsCreated) {
  const std::string other = env.Root().string() + "/other/links";
  RegWriteValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", other);
  RefreshRuntimeConfig(app);
  EXPECT_EQ(NewLines().size(), 3u);
  EXPECT_TRUE(fs::is_directory(other));
  EXPECT_EQ(app.cfg.linkFolder, other);
}

TEST_F(Refresh, FlagsAreTakenAsReadAndTheModeFollowsOnlyKnownCombinations) {
  RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", 2);
  RefreshRuntimeConfig(app);
  EXPECT_EQ(NewLines(), (Lines{"EnabledIni Flag changed manually or by other system during runtime.",
                               "PREVIOUS EnabledIni Flag: 1", "NEW EnabledIni Flag: 2"}));
  EXPECT_EQ(app.cfg.iniEnabled, 2);
  EXPECT_EQ(app.cfg.exportMode, ExportMode::IniOnly);  // 2 and 0 match no mode: the previous one stays

  RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", 1);
  RefreshRuntimeConfig(app);
  EXPECT_EQ(NewLines(), (Lines{"Enabled Flag changed manually or by other system during runtime.",
                               "PREVIOUS Enabled Flag: 0", "NEW Enabled Flag: 1"}));
  EXPECT_EQ(app.cfg.exportMode, ExportMode::ShortcutOnly);

  RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", 1);
  RefreshRuntimeConfig(app);
  EXPECT_EQ(app.cfg.exportMode, ExportMode::IniAndShortcut);
  EXPECT_EQ(NewLines().size(), 3u);
}

}  // namespace
}  // namespace orvana
