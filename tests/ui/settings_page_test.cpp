/*
 * Drives the settings page of a loaded form through its widgets and checks what each action leaves
 * in the config, the registry values, the companion calls, the message boxes and the status label.
 * SetUp loads the window for every test, so each TEST_F starts from a freshly loaded form.
 * w.nextFolder answers the folder chooser, and w.boxes collects message texts. w.os.companionCalls
 * records each companion command as one semicolon-separated string.
 */
#include <QKeyEvent>
#include <QTest>

#include "ui_fixture.h"

namespace orvana::test {
namespace {

class SettingsPageTest : public ::testing::Test {
 protected:
  WindowWorld w;
  frmMain* win = nullptr;
  void SetUp() override { win = &w.Load(); }
};

TEST_F(SettingsPageTest, CaptionsOfThePage) {
  EXPECT_EQ(w.Find<QPushButton>("cmdPathRecordsFolder")->text(), "Change Path");
  EXPECT_EQ(w.Find<QPushButton>("cmd_validate")->text(), "Validate");
  EXPECT_EQ(w.Find<QCheckBox>("chk_autostart")->text(), "Enable Autostart");
  EXPECT_EQ(w.Find<QRadioButton>("opt_file_0")->text(), "no creation at all! Download Pdfs only");
  EXPECT_EQ(w.Find<QRadioButton>("opt_file_3")->text(),
            "Create both, even it is not neccessary at all!!!!! and download pdfs");
  EXPECT_EQ(w.Find<QLabel>("lblPathIniFolder")->text(), "LinkFolder (ini or lnk file path) in Registry:");
}

TEST_F(SettingsPageTest, CancelledChooserWithEmptyBoxAsksForAPath) {
  w.Find<QLineEdit>("txtPathRecordsFolder")->clear();
  // An empty nextFolder stands for a cancelled chooser. With the box also empty, the only result
  // is the prompt, and no companion call is made.
  w.nextFolder = "";
  w.Find<QPushButton>("cmdPathRecordsFolder")->click();
  EXPECT_EQ(w.boxes, std::vector<std::string>{"Bitte Pfad eingeben"});
  EXPECT_TRUE(w.os.companionCalls.empty());
}

TEST_F(SettingsPageTest, ChosenFolderIsAppliedThroughTheCompanion) {
  const std::string folder = w.env.MakeDir("chosen").string();
  w.nextFolder = folder;
  // The companion command joins the action, the key path, the value name and the chosen folder
  // with ';'.
  w.Find<QPushButton>("cmdPathRecordsFolder")->click();
  EXPECT_EQ(w.Find<QLineEdit>("txtPathRecordsFolder")->text().toStdString(), folder);
  EXPECT_EQ(w.os.companionCalls,
            std::vector<std::string>{"recordsfolder;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;" + folder});
  // The folder in force again: nothing more happens.
  w.Find<QPushButton>("cmdPathRecordsFolder")->click();
  EXPECT_EQ(w.os.companionCalls.size(), 1u);
}

TEST_F(SettingsPageTest, MissingLinkFolderShowsTheCheckMessage) {
  const std::string missing = (w.env.Root() / "gone").string();
  w.Find<QLineEdit>("txtPathIniFolder")->setText(QString::fromStdString(missing));
  // The chooser is cancelled while the box names a folder that does not exist. The message names
  // that folder, and strLinkFolder keeps the link folder from the load.
  w.nextFolder = "";
  w.Find<QPushButton>("cmdPathIniFolder")->click();
  EXPECT_EQ(w.boxes, std::vector<std::string>{"Ordner: " + missing + " nicht gefunden!"});
  EXPECT_EQ(w.app.cfg.strLinkFolder, w.link.string());
}

TEST_F(SettingsPageTest, ChoosingIntervalsByMouseAndKeyboard) {
  auto* cb = w.Find<QComboBox>("cb_request_timer_time");
  cb->setCurrentIndex(0);
  emit cb->activated(0);
  EXPECT_EQ(w.app.cfg.iRequestEnabled, 0);
  EXPECT_EQ(GetSetting(w.app, "request_timer_time", ""), "0");
  // Timer1_Timer is called directly for one tick. With requests disabled by interval 0, it writes
  // the inactive text instead of counting down.
  win->Timer1_Timer();
  EXPECT_EQ(w.Text("lbl_timer_1"), "inactive, due to app settings.");

  cb->setCurrentIndex(1);
  // A key release after the index change applies the choice as the keyboard would: 10 seconds
  // enables requests, resets the countdown to 10 and is logged as a manual change.
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(cb, &up);
  EXPECT_EQ(w.app.cfg.iRequestTimerTime, 10);
  EXPECT_EQ(w.app.cfg.iRequestEnabled, 1);
  EXPECT_EQ(win->Cycle().RequestCountdown, 10);
  EXPECT_TRUE(w.LogHas(" Request Timer changed manually to: 10"));
}

TEST_F(SettingsPageTest, ExportModeZeroWritesBothSwitchesAsZero) {
  w.Find<QRadioButton>("opt_file_0")->click();
  // Mode 0 writes 0 to both Enabled and EnabledIni, and cfg.iFileMode becomes 0.
  EXPECT_EQ(RegReadNumber(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled"), 0);
  EXPECT_EQ(RegReadNumber(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni"), 0);
  EXPECT_EQ(w.app.cfg.iFileMode, 0);
}

TEST_F(SettingsPageTest, AutostartBoxStartsTheCompanionBothWays) {
  auto* box = w.Find<QCheckBox>("chk_autostart");
  ASSERT_FALSE(box->isChecked());
  box->click();
  // The two clicks tick and then untick the box. Each sends one autostart call, 1 and then 0,
  // carrying the program name and its full path under the program folder.
  box->click();
  const std::string exe = w.os.ProgramFolder() + "/OrvanaIF";
  EXPECT_EQ(w.os.companionCalls,
            (std::vector<std::string>{"autostart;1;OrvanaIF;" + exe, "autostart;0;OrvanaIF;" + exe}));
}

TEST_F(SettingsPageTest, ValidateWithState200) {
  w.Find<QLineEdit>("txt_username")->setText("demo");
  w.Find<QLineEdit>("txt_password")->setText("demo");
  bool timerStoppedDuringBox = false;
  // The hook runs in place of the box, so it can record whether Timer1 was stopped at that moment.
  // The timer must be active again once the click returns.
  win->messageBoxHook = [&](const std::string& text) {
    w.boxes.push_back(text);
    timerStoppedDuringBox = !w.Find<QTimer>("Timer1")->isActive();
  };
  w.Find<QTimer>("Timer1")->start();
  w.Find<QPushButton>("cmd_validate")->click();
  EXPECT_EQ(w.boxes, std::vector<std::string>{"200, OK"});
  EXPECT_TRUE(timerStoppedDuringBox);
  EXPECT_TRUE(w.Find<QTimer>("Timer1")->isActive());
  EXPECT_EQ(w.Text("lblStatus"), "2021-03-10 12:00:00: 200, OK User validation successful");
  // A success draws the status in black, given in the style sheet as rgb(0,0,0).
  EXPECT_TRUE(w.Find<QLabel>("lblStatus")->styleSheet().contains("rgb(0,0,0)"));
}

TEST_F(SettingsPageTest, ValidateWithState1AndWithNoService) {
  const std::string body = R"({"result":{"state":1,"msg":"ok"}})";
  // A raw answer with state 1 counts as a failure: the box shows the body as given, the status
  // appends the body after the failure text, and the status is red.
  w.server.SetRawAnswer(standin::Route::Ticker, body);
  w.Find<QPushButton>("cmd_validate")->click();
  EXPECT_EQ(w.boxes.back(), body);
  EXPECT_EQ(w.Text("lblStatus").toStdString(), "2021-03-10 12:00:00:  User validation failure " + body);
  EXPECT_TRUE(w.Find<QLabel>("lblStatus")->styleSheet().contains("rgb(255,0,0)"));

  // With the service stopped, the box holds some non-empty error text, and the status label ends
  // with that same text.
  w.server.Stop();
  w.Find<QPushButton>("cmd_validate")->click();
  ASSERT_EQ(w.boxes.size(), 2u);
  EXPECT_FALSE(w.boxes.back().empty());
  EXPECT_EQ(w.Text("lblStatus").toStdString(), "2021-03-10 12:00:00:  User validation failure " + w.boxes.back());
}

}  // namespace
}  // namespace orvana::test
