/*
 * Tests RefreshRuntimeConfig, which rereads folders and export flags from the registry into
 * app.cfg after start-up. It logs each change as a three-line notice, creates new folders, and
 * stores for each folder the volume it was seen on. The Refresh fixture runs Main once and records
 * how many log lines exist, so each test sees only what its refreshes wrote. DroppedShare fakes a
 * dropped share by storing a wrong volume number and deleting the folder; the refresh must then
 * wait for that folder rather than create it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app_fixture.h"
#include "app/core_api.h"
#include "app/folder_volume.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// Start-up has run with a records folder, a link folder and INI export on.
class Refresh : public test::AppFixture {
 protected:
  void SetUp() override {
    test::WriteFile(programDir / "empty.db", "template");
    // The machine branch holds the records folder, and the user branch holds the link folder and
    // both export flags.
    RegWriteValue(app, RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder", records);
    RegWriteValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", links);
    RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", 1);
    RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", 0);
    SaveSetting(app, "request_timer_time", "60");
    // Main must load before any refresh, and these values must select INI-only export with timed
    // requests on.
    ASSERT_EQ(Main(app, nullptr), StartupResult::Loaded);
    ASSERT_EQ(app.cfg.exportMode, ExportMode::IniOnly);
    ASSERT_EQ(app.cfg.automaticRequests, 1);
    // A baseline, so the first NewLines call skips the start-up output.
    logged = LogMessages().size();
  }
  // Lines written since the last call.
  Lines NewLines() {
    Lines all = LogMessages();
    // Assumes the log only grows; logged is an index into it.
    Lines fresh(all.begin() + static_cast<long>(logged), all.end());
    logged = all.size();
    return fresh;
  }

  // Fields are initialised before SetUp runs, so both folders exist by the time Main reads them.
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

// A refresh switches to its own default addresses without logging. With debug on, a debug address
// replaces the ticker, and the week ticker, which has none, becomes empty.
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
  // The trailing slash is trimmed, so the folder is stored and logged without it.
  RegWriteValue(app, RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder", moved + "/");
  RefreshRuntimeConfig(app);
  EXPECT_EQ(NewLines(), (Lines{"RecordsFolder Path changed manually or by other system during runtime.",
                               "PREVIOUS RecordsFolder Path: " + records, "NEW RecordsFolder Path: " + moved}));
  EXPECT_EQ(app.cfg.recordsFolder, moved);
  // The PDF folder follows as <records>/Orvana/PDF and is created.
  EXPECT_EQ(app.cfg.pdfFolder, moved + "/Orvana/PDF");
  EXPECT_TRUE(fs::is_directory(moved + "/Orvana/PDF"));
}

TEST_F(Refresh, CompanionNotDoneYetGoesBackToTheRegistry) {
  // A value changed only in memory is overwritten from the registry and logged as a change.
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
  // Losing the link folder also forces EnabledIni to 0, which is written back to the registry, and
  // export falls back to PDF only.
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
  // Three lines: the notice, the previous path and the new path.
  EXPECT_EQ(NewLines().size(), 3u);
  EXPECT_TRUE(fs::is_directory(other));
  EXPECT_EQ(app.cfg.linkFolder, other);
}

TEST_F(Refresh, FlagsAreTakenAsReadAndTheModeFollowsOnlyKnownCombinations) {
  // The values seen across these steps: EnabledIni 1 with Enabled 0 gives INI only, 2 with 1 gives
  // shortcut only, and 1 with 1 gives both.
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
  // Only the EnabledIni change is logged this time.
  EXPECT_EQ(NewLines().size(), 3u);
}

// A folder seen on one volume: the settings store says on which, for the
// path it was seen at.
TEST_F(Refresh, EachFolderIsRememberedWithItsVolume) {
  RefreshRuntimeConfig(app);
  const std::string pdf = records + "/Orvana/PDF";
  for (const auto& [setting, folder] : {std::pair{kRecordsFolderVolume, records}, std::pair{kPdfFolderVolume, pdf},
                                        std::pair{kLinkFolderVolume, links}}) {
    // Each value is stored as "<volume number> <folder>", one setting per folder.
    EXPECT_EQ(GetSetting(app, setting, ""), std::to_string(*VolumeOfFolder(folder)) + " " + folder) << setting;
  }
}

// What a dropped share looks like from here: the folder is gone and its
// parent lies on another volume than the folder was seen on. The volume is
// set apart in the settings store, so no mount is needed.
class DroppedShare : public Refresh {
 protected:
  void Drop(const char* setting, const std::string& folder) {
    // One above the real volume can never match, so the deleted folder looks as if it had been
    // seen on another volume.
    SaveSetting(app, setting, std::to_string(*VolumeOfFolder(folder) + 1) + " " + folder);
    fs::remove_all(folder);
  }
};

TEST_F(DroppedShare, MissingFoldersAreNotCreatedAndAreLoggedOnceUntilBack) {
  Drop(kRecordsFolderVolume, records);
  Drop(kLinkFolderVolume, links);
  RefreshRuntimeConfig(app);
  // Refreshed twice, yet each folder is logged only once.
  RefreshRuntimeConfig(app);
  EXPECT_FALSE(fs::exists(records));
  EXPECT_FALSE(fs::exists(links));
  EXPECT_EQ(NewLines(), (Lines{"Folder cannot be reached, it is not created on another volume than it was seen on: " +
                                   records,
                               "Folder cannot be reached, it is not created on another volume than it was seen on: " +
                                   links}));
  EXPECT_EQ(app.cfg.unreachableFolders, (Lines{records, links}));
  // The configured folder and the timed requests stay as they were, so requests resume once the
  // folder is back.
  EXPECT_EQ(app.cfg.recordsFolder, records);
  EXPECT_TRUE(app.cfg.automaticRequests);

  // Back (a share mounted again may well have a new device number).
  fs::create_directories(records + "/Orvana/PDF");
  fs::create_directories(links);
  RefreshRuntimeConfig(app);
  // On return each folder is logged once, and its volume is stored again for the path.
  EXPECT_EQ(NewLines(), (Lines{"Folder can be reached again: " + records, "Folder can be reached again: " + links}));
  EXPECT_EQ(app.cfg.unreachableFolders, Lines{});
  EXPECT_EQ(GetSetting(app, kRecordsFolderVolume, ""), std::to_string(*VolumeOfFolder(records)) + " " + records);
}

TEST_F(DroppedShare, AFolderNoLongerConfiguredIsNoLongerWaitedFor) {
  Drop(kLinkFolderVolume, links);
  RefreshRuntimeConfig(app);
  ASSERT_EQ(app.cfg.unreachableFolders, Lines{links});
  const std::string moved = env.Root().string() + "/elsewhere/links";
  RegWriteValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", moved);
  // Reconfiguring drops the old folder from the waiting list, and the new folder is created.
  RefreshRuntimeConfig(app);
  EXPECT_TRUE(fs::is_directory(moved));
  EXPECT_EQ(app.cfg.unreachableFolders, Lines{});
}

TEST_F(DroppedShare, AFolderGoneFromItsOwnVolumeIsCreatedAgain) {
  // With no wrong volume stored, a removed folder is simply created again.
  fs::remove_all(records);
  fs::remove_all(links);
  RefreshRuntimeConfig(app);
  EXPECT_TRUE(fs::is_directory(records + "/Orvana/PDF"));
  EXPECT_TRUE(fs::is_directory(links));
  EXPECT_EQ(app.cfg.unreachableFolders, Lines{});
}

// The settings store is the user's to edit: a value that does not name
// this folder with a number reads as never seen, and the folder is created.
TEST_F(DroppedShare, ARememberedValueThatDoesNotFitIsIgnored) {
  const std::string otherVolume = std::to_string(*VolumeOfFolder(records) + 1);
  // Empty, non-numeric, signed, hex, overflowing, a bare number, a different path, a trailing
  // slash, a leading or doubled space: none of these names this folder with a plain number, so
  // each reads as never seen.
  for (const std::string& stored : std::vector<std::string>{"", "junk", otherVolume, otherVolume + " " + records + "/", otherVolume + " /some/other/folder",
        " " + records, "-1 " + records, "0x10 " + records, "99999999999999999999999 " + records,
        otherVolume + "  " + records}) {
    SCOPED_TRACE(stored);
    SaveSetting(app, kRecordsFolderVolume, stored);
    fs::remove_all(records);
    RefreshRuntimeConfig(app);
    EXPECT_TRUE(fs::is_directory(records + "/Orvana/PDF"));
    EXPECT_EQ(app.cfg.unreachableFolders, Lines{});
  }
}

// An autostart before the share is mounted: the folder is neither created
// nor forgotten, so the timed requests go on and find it once it is there.
TEST_F(DroppedShare, AtStartUpTheFolderIsWaitedFor) {
  Drop(kRecordsFolderVolume, records);
  // Clears the configuration so Main starts from nothing.
  app.cfg = RuntimeConfig{};
  ASSERT_EQ(Main(app, nullptr), StartupResult::Loaded);
  EXPECT_FALSE(fs::exists(records));
  EXPECT_EQ(app.cfg.recordsFolder, records);
  EXPECT_TRUE(app.cfg.automaticRequests);
  EXPECT_EQ(app.cfg.unreachableFolders, Lines{records});
  const Lines log = LogMessages();
  // Start-up logs the unreachable folder exactly once.
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "Folder cannot be reached, it is not created on another volume than it was seen on: " + records),
            1);
}

}  // namespace
}  // namespace orvana
