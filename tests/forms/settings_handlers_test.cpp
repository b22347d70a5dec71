#include "form_fixture.h"

namespace orvana::test {
namespace {

using C = ControlId;

class SettingsHandlersTest : public ::testing::Test {
 protected:
  FormWorld w;
  MainForm* form = nullptr;
  void SetUp() override { form = &w.Load(); }
};

TEST_F(SettingsHandlersTest, CancelledChooserWithEmptyBoxAsksForAPath) {
  w.screen[C::txtPathRecordsFolder].text = "";
  w.screen.nextFolder = "";
  form->cmdPathRecordsFolder_Click();
  EXPECT_EQ(w.screen.browseTitles, std::vector<std::string>{"Bitte einen Ordner auswählen"});
  EXPECT_EQ(w.screen.boxes, std::vector<std::string>{"Bitte Pfad eingeben"});
  EXPECT_TRUE(w.os.companionCalls.empty());
}

TEST_F(SettingsHandlersTest, ChosenFolderIsAppliedThroughTheCompanion) {
  const std::string folder = w.env.MakeDir("chosen").string();
  w.screen.nextFolder = folder;
  form->cmdPathRecordsFolder_Click();
  EXPECT_EQ(w.Text(C::txtPathRecordsFolder), folder);
  EXPECT_EQ(w.os.companionCalls,
            std::vector<std::string>{"recordsfolder;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;" + folder});
  // The folder in force again: nothing more happens.
  form->cmdPathRecordsFolder_Click();
  EXPECT_EQ(w.os.companionCalls.size(), 1u);
}

TEST_F(SettingsHandlersTest, TypedFolderAppliesWhenTheChooserIsCancelled) {
  const std::string typed = w.env.MakeDir("typed").string();
  w.screen[C::txtPathIniFolder].text = typed;
  w.screen.nextFolder = "";
  form->cmdPathIniFolder_Click();
  EXPECT_EQ(w.app.cfg.strLinkFolder, typed);
  EXPECT_TRUE(w.LogHas(" Apply IniFolder (changed manually), writing HalvetLnk\\LinkFolder: " + typed));
}

TEST_F(SettingsHandlersTest, MissingLinkFolderShowsTheCheckMessage) {
  const std::string missing = (w.env.Root() / "gone").string();
  w.screen[C::txtPathIniFolder].text = missing;
  w.screen.nextFolder = "";
  form->cmdPathIniFolder_Click();
  EXPECT_EQ(w.screen.boxes, std::vector<std::string>{"Ordner: " + missing + " nicht gefunden!"});
  EXPECT_EQ(w.app.cfg.strLinkFolder, w.link.string());
}

TEST_F(SettingsHandlersTest, ChoosingIntervalsByMouseAndKeyboard) {
  w.screen[C::cb_request_timer_time].selection = 0;
  form->cb_request_timer_time_Click();
  EXPECT_EQ(w.app.cfg.iRequestEnabled, 0);
  EXPECT_EQ(GetSetting(w.app, "request_timer_time", ""), "0");
  form->Timer1_Timer();
  EXPECT_EQ(w.Text(C::lbl_timer_1), "inactive, due to app settings.");

  w.screen[C::cb_request_timer_time].selection = 1;
  form->cb_request_timer_time_KeyUp();
  EXPECT_EQ(w.app.cfg.iRequestTimerTime, 10);
  EXPECT_EQ(w.app.cfg.iRequestEnabled, 1);
  EXPECT_EQ(form->Cycle().RequestCountdown, 10);
  EXPECT_TRUE(w.LogHas(" Request Timer changed manually to: 10"));

  // No entry selected: nothing to apply.
  w.screen[C::cb_request_timer_time].selection = -1;
  form->cb_request_timer_time_Click();
  EXPECT_EQ(w.app.cfg.iRequestTimerTime, 10);
}

TEST_F(SettingsHandlersTest, ExportModeZeroWritesBothSwitchesAsZero) {
  form->opt_file_Click(0);
  EXPECT_EQ(RegReadNumber(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled"), 0);
  EXPECT_EQ(RegReadNumber(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni"), 0);
  EXPECT_EQ(w.app.cfg.iFileMode, 0);
  form->opt_file_Click(4);  // no such button
  EXPECT_EQ(w.app.cfg.iFileMode, 0);
}

TEST_F(SettingsHandlersTest, AutostartBoxStartsTheCompanionBothWays) {
  ASSERT_FALSE(w.screen[C::chk_autostart].checked);
  w.screen[C::chk_autostart].checked = true;
  form->chk_autostart_Click();
  w.screen[C::chk_autostart].checked = false;
  form->chk_autostart_Click();
  const std::string exe = w.os.ProgramFolder() + "/OrvanaIF";
  EXPECT_EQ(w.os.companionCalls,
            (std::vector<std::string>{"autostart;1;OrvanaIF;" + exe, "autostart;0;OrvanaIF;" + exe}));
}

TEST_F(SettingsHandlersTest, HandlersDoNothingWhileTheFormLoads) {
  form->FormLoading = true;
  w.screen[C::chk_autostart].checked = true;
  form->chk_autostart_Click();
  form->opt_file_Click(0);
  w.screen[C::cb_request_timer_time].selection = 0;
  form->cb_request_timer_time_Click();
  w.screen.SetScrollValue(C::HScroll1, 1);
  w.screen[C::lblscroll].text = "untouched";
  form->HScroll1_Change();
  form->FormLoading = false;
  EXPECT_TRUE(w.os.companionCalls.empty());
  EXPECT_FALSE(w.LogHas("changed manually"));
  EXPECT_EQ(w.Text(C::lblscroll), "untouched");
}

TEST_F(SettingsHandlersTest, ValidateWithState200) {
  w.screen[C::txt_username].text = "demo";
  w.screen[C::txt_password].text = "demo";
  bool timerStoppedDuringBox = false;
  w.screen.onMessageBox = [&](const std::string&) { timerStoppedDuringBox = !w.screen.timerActive; };
  form->cmd_validate_Click();
  EXPECT_EQ(w.screen.boxes, std::vector<std::string>{"200, OK"});
  EXPECT_TRUE(timerStoppedDuringBox);
  EXPECT_TRUE(w.screen.timerActive);
  EXPECT_EQ(w.Text(C::lblStatus), "2021-03-10 12:00:00: 200, OK User validation successful");
  EXPECT_EQ(w.screen[C::lblStatus].colour, 0x000000u);
}

TEST_F(SettingsHandlersTest, ValidateWithState1AndWithNoService) {
  const std::string body = R"({"result":{"state":1,"msg":"ok"}})";
  w.server.SetRawAnswer(standin::Route::Ticker, body);
  form->cmd_validate_Click();
  EXPECT_EQ(w.screen.boxes.back(), body);
  EXPECT_EQ(w.Text(C::lblStatus), "2021-03-10 12:00:00:  User validation failure " + body);
  EXPECT_EQ(w.screen[C::lblStatus].colour, 0xFF0000u);

  w.server.Stop();
  form->cmd_validate_Click();
  ASSERT_EQ(w.screen.boxes.size(), 2u);
  EXPECT_FALSE(w.screen.boxes.back().empty());
  EXPECT_EQ(w.Text(C::lblStatus), "2021-03-10 12:00:00:  User validation failure " + w.screen.boxes.back());
}

}  // namespace
}  // namespace orvana::test
