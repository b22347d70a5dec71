/*
 * Tests the settings actions that apply a records folder, link folder, request interval, export
 * mode and autostart to the app's configuration. Each test gets a fresh World, calls one or more
 * Apply functions, and checks the config, the message boxes shown, the companion calls recorded by
 * the fake OS, registry values and log lines. Records-folder and autostart changes go to the
 * companion program as one semicolon-joined command. The link folder and the export switches are
 * written directly to the current-user registry branch.
 */
#include "sync/settings_actions.h"

#include <gtest/gtest.h>

#include "app/folders.h"
#include "request_fixture.h"

namespace orvana::test {
namespace {

class SettingsActionsTest : public ::testing::Test {
 protected:
  // Shared world for the test body; gtest builds a new fixture for every test, so no state carries
  // over between tests.
  World w;

  uint32_t Dword(const char* name) {
    RegValue v = RegReadValue(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, name);
    // Returns 999 when the value is absent or not a DWORD, so a missing switch can never pass as
    // an expected 0 or 1.
    return std::holds_alternative<uint32_t>(v) ? std::get<uint32_t>(v) : 999;
  }
};

// Each empty call shows the prompt once, which gives two boxes in total, and neither call changes
// the config or starts the companion.
TEST_F(SettingsActionsTest, EmptyFolderBoxAsksForAPathAndChangesNothing) {
  const std::string before = w.app.cfg.recordsFolder;
  ApplyRecordsFolder(w.app, "");
  ApplyLinkFolder(w.app, "");
  EXPECT_EQ(w.ui.boxes, (std::vector<std::string>{"Bitte Pfad eingeben", "Bitte Pfad eingeben"}));
  EXPECT_EQ(w.app.cfg.recordsFolder, before);
  EXPECT_TRUE(w.os.companionCalls.empty());
}

TEST_F(SettingsActionsTest, MissingFolderShowsTheCheckMessage) {
  const std::string missing = (w.env.Root() / "nowhere").string();
  ApplyRecordsFolder(w.app, missing);
  ApplyLinkFolder(w.app, missing);
  EXPECT_EQ(w.ui.boxes, (std::vector<std::string>{"Ordner: " + missing + " nicht gefunden!",
                                                   "Ordner: " + missing + " nicht gefunden!"}));
  EXPECT_TRUE(w.os.companionCalls.empty());
  // The link folder keeps the fixture's own w.link after the refused change.
  EXPECT_EQ(w.app.cfg.linkFolder, w.link.string());
}

TEST_F(SettingsActionsTest, NewRecordsFolderGoesToTheCompanionUnchanged) {
  const std::string folder = w.env.MakeDir("new;records").string();
  ApplyRecordsFolder(w.app, folder);
  ASSERT_EQ(w.os.companionCalls.size(), 1u);
  EXPECT_EQ(w.os.companionCalls[0], "recordsfolder;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;" + folder);
  EXPECT_EQ(w.app.cfg.recordsFolder, folder);
  EXPECT_TRUE(w.LogHas(
      " Apply FileSystem\\RecordsFolder (changed manually), starting OrvanaRK.exe to write to local_machine "
      "registry: " + folder));
}

// Re-applying the values already in force must be a no-op: no companion call, no box, and a
// byte-identical log.
TEST_F(SettingsActionsTest, FolderAlreadyInForceDoesNothing) {
  const std::string logBefore = w.Log();
  ApplyRecordsFolder(w.app, w.app.cfg.recordsFolder);
  ApplyLinkFolder(w.app, w.app.cfg.linkFolder);
  EXPECT_TRUE(w.os.companionCalls.empty());
  EXPECT_TRUE(w.ui.boxes.empty());
  EXPECT_EQ(w.Log(), logBefore);
}

// Unlike the records folder, the link folder is written to the registry in-process, with no
// companion call.
TEST_F(SettingsActionsTest, NewLinkFolderIsWrittenToTheUserBranch) {
  const std::string folder = w.env.MakeDir("links2").string();
  ApplyLinkFolder(w.app, folder);
  EXPECT_EQ(RegReadText(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder"), folder);
  EXPECT_EQ(w.app.cfg.linkFolder, folder);
  EXPECT_TRUE(w.LogHas(" Apply IniFolder (changed manually), writing HalvetLnk\\LinkFolder: " + folder));
}

// An empty records folder with nothing configured turns automatic requests off, here from 1 to 0.
TEST_F(SettingsActionsTest, NoRecordsFolderStopsTimedRequests) {
  w.app.cfg.recordsFolder = "";
  w.app.cfg.automaticRequests = 1;
  ApplyRecordsFolder(w.app, "");
  EXPECT_EQ(w.app.cfg.automaticRequests, 0);
}

// The return value says whether the countdown restarts. 0 returns false and turns automatic
// requests off; 10 returns true and turns them on. The interval is also stored as the text setting
// "request_timer_time".
TEST_F(SettingsActionsTest, IntervalZeroStopsAndTenRestartsTheCountdown) {
  EXPECT_FALSE(ApplyRequestInterval(w.app, "0"));  // the countdown stays
  EXPECT_EQ(w.app.cfg.requestIntervalSeconds, 0);
  EXPECT_EQ(w.app.cfg.automaticRequests, 0);
  EXPECT_EQ(GetSetting(w.app, "request_timer_time", ""), "0");
  EXPECT_TRUE(w.LogHas(" Request Timer changed manually to: 0"));

  w.app.cfg.recordsFolder = "";  // on even without a records folder; the next refresh decides
  EXPECT_TRUE(ApplyRequestInterval(w.app, "10"));  // the countdown restarts from it
  EXPECT_EQ(w.app.cfg.requestIntervalSeconds, 10);
  EXPECT_EQ(w.app.cfg.automaticRequests, 1);
  EXPECT_EQ(GetSetting(w.app, "request_timer_time", ""), "10");
}

TEST_F(SettingsActionsTest, ExportModesWriteBothSwitches) {
  struct Case {
    int16_t mode;
    uint32_t ini, lnk;
  };
  // Bit 0 of the mode drives EnabledIni and bit 1 drives Enabled. For example, mode 2 gives ini 0
  // and lnk 1, and mode 3 gives both 1.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 0, 1}, Case{3, 1, 1}}) {
    SCOPED_TRACE(c.mode);
    ApplyExportMode(w.app, static_cast<ExportMode>(c.mode));
    EXPECT_EQ(Dword("EnabledIni"), c.ini);
    EXPECT_EQ(Dword("Enabled"), c.lnk);
    EXPECT_EQ(w.app.cfg.exportMode, static_cast<ExportMode>(c.mode));
    EXPECT_EQ(w.app.cfg.iniEnabled, static_cast<int16_t>(c.ini));
    EXPECT_EQ(w.app.cfg.shortcutEnabled, static_cast<int16_t>(c.lnk));
  }
  // The log accumulates over all four cases, so these two lines show only that the mode-0 messages
  // were logged at some point.
  EXPECT_TRUE(w.LogHas(" Ini-File settings changed manually to: 0"));
  EXPECT_TRUE(w.LogHas(" Lnk-File settings changed manually to: 0"));
}

TEST_F(SettingsActionsTest, AutostartOnAndOffStartTheCompanion) {
  // The companion receives "autostart;<1|0>;OrvanaIF;<exe>", where <exe> is the program folder
  // joined with the platform separator.
  const std::string exe = w.os.ProgramFolder() + kPathSepStr + "OrvanaIF";
  ApplyAutostart(w.app, true);
  ApplyAutostart(w.app, false);
  EXPECT_EQ(w.os.companionCalls,
            (std::vector<std::string>{"autostart;1;OrvanaIF;" + exe, "autostart;0;OrvanaIF;" + exe}));
  // The stored setting and cfg.autostart reflect only the last call, which was off.
  EXPECT_EQ(GetSetting(w.app, "autostart", ""), "0");
  EXPECT_FALSE(w.app.cfg.autostart);
  EXPECT_TRUE(w.LogHas(" Autostart settings changed manually to: 1"));
  EXPECT_TRUE(w.LogHas(" Autostart settings changed manually to: 0"));
}

}  // namespace
}  // namespace orvana::test
