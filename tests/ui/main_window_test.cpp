#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include "ui_fixture.h"

namespace orvana::test {
namespace {

TEST(MainWindowLoad, CompleteConfigurationStaysHiddenWithItsLogLine) {
  WindowWorld w;
  frmMain& win = w.Load();
  EXPECT_TRUE(w.LogHas("OrvanaIF Starting Gui-Element HIDDEN"));
  EXPECT_FALSE(w.LogHas("VISIBLE"));
  EXPECT_EQ(win.windowTitle(), "OrvanaIF V1.0.2");
  EXPECT_FALSE(win.FormLoading);
  // Offscreen there is no tray, so the window shows itself with a line of its own.
  EXPECT_TRUE(w.LogHas("OrvanaIF no system tray available, showing the window."));
  EXPECT_TRUE(win.isVisible());
}

TEST(MainWindowLoad, ControlsAreFilledFromTheConfiguration) {
  WindowWorld w;
  w.Load();
  auto* tab = w.Find<QTabWidget>("SSTab1");
  ASSERT_EQ(tab->count(), 3);
  EXPECT_EQ(tab->tabText(0), "Data View");
  EXPECT_EQ(tab->tabText(1), "Settings");
  EXPECT_EQ(tab->tabText(2), "Advanced");
  EXPECT_EQ(tab->currentIndex(), 0);
  auto* cb = w.Find<QComboBox>("cb_request_timer_time");
  ASSERT_EQ(cb->count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cb->itemText(i).toInt(), cb->itemData(i).toInt());
  EXPECT_EQ(cb->currentText(), "60");
  EXPECT_EQ(w.Find<QLineEdit>("txtPathRecordsFolder")->text().toStdString(), w.app.cfg.strRecordsFolder);
  EXPECT_EQ(w.Find<QLineEdit>("txtPathIniFolder")->text().toStdString(), w.link.string());
  EXPECT_TRUE(w.Find<QRadioButton>("opt_file_3")->isChecked());
  EXPECT_EQ(w.Find<QLineEdit>("txt_username")->text(), "demo");
  EXPECT_EQ(w.Find<QLineEdit>("txt_password")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w.Find<QLineEdit>("txtLogfile")->text().toStdString(), w.app.cfg.strAppDataFolder + "/Log.txt");
  EXPECT_EQ(w.Text("lbl_timer_0"), "Next data request (seconds): ");
  EXPECT_EQ(w.Text("lbl_timer_1"), "- - -");
  EXPECT_EQ(w.Text("lblscroll"), "Page 1 of 1");
  EXPECT_EQ(w.Find<QTimer>("Timer1")->interval(), 1000);
  // Filling the controls wrote nothing back.
  EXPECT_FALSE(w.LogHas("changed manually"));
  EXPECT_TRUE(w.os.companionCalls.empty());
}

TEST(MainWindowLoad, EmptyPasswordAloneMakesTheWindowVisible) {
  WindowWorld w;
  w.app.cfg.strPassword = "";
  frmMain& win = w.Load();
  EXPECT_TRUE(w.LogHas("OrvanaIF Starting Gui-Element VISIBLE, due to missing configuration data."));
  EXPECT_FALSE(w.LogHas("OrvanaIF Starting Gui-Element HIDDEN"));
  EXPECT_FALSE(w.LogHas("no system tray available"));  // already visible
  EXPECT_TRUE(win.isVisible());
}

TEST(MainWindowLoad, IntervalOutsideTheListSelectsNothingButCountsFromIt) {
  WindowWorld w("45");
  frmMain& win = w.Load();
  EXPECT_EQ(w.Find<QComboBox>("cb_request_timer_time")->currentIndex(), -1);
  EXPECT_EQ(win.Cycle().RequestCountdown, 45);
  win.Timer1_Timer();
  EXPECT_EQ(w.Text("lbl_timer_1"), "44");
}

TEST(MainWindowTray, CloseBoxHidesAndTheMenuFollowsVisibility) {
  WindowWorld w;
  frmMain& win = w.Load();
  win.trayAvailable = [] { return true; };
  QSignalSpy unloaded(&win, &frmMain::unloaded);
  auto* show = win.findChild<QAction*>("mnuShow");
  ASSERT_NE(show, nullptr);
  ASSERT_NE(win.findChild<QAction*>("mnuClose"), nullptr);
  EXPECT_EQ(win.findChild<QAction*>("mnuClose")->text(), "Close");
  win.UpdateTrayMenu();
  EXPECT_EQ(show->text(), "Hide");
  EXPECT_FALSE(win.close());  // the close box
  EXPECT_FALSE(win.isVisible());
  EXPECT_EQ(unloaded.count(), 0);
  win.UpdateTrayMenu();
  EXPECT_EQ(show->text(), "Show");
  show->trigger();
  EXPECT_TRUE(win.isVisible());
  EXPECT_EQ(show->text(), "Hide");
  show->trigger();
  EXPECT_FALSE(win.isVisible());
  EXPECT_FALSE(w.LogHas("closed manually"));
}

TEST(MainWindowTray, WithoutATrayTheCloseBoxMinimizes) {
  WindowWorld w;
  frmMain& win = w.Load();
  win.trayAvailable = [] { return false; };
  EXPECT_FALSE(win.close());
  EXPECT_TRUE(win.isVisible());
  EXPECT_TRUE(win.isMinimized());
  EXPECT_FALSE(w.LogHas("closed manually"));
}

TEST(MainWindowTray, CloseWritesBothClosingLinesOnce) {
  WindowWorld w;
  frmMain& win = w.Load();
  QSignalSpy unloaded(&win, &frmMain::unloaded);
  win.findChild<QAction*>("mnuClose")->trigger();
  win.Unload();
  EXPECT_EQ(unloaded.count(), 1);
  const std::string log = w.Log();
  const std::string tail = "OrvanaIF Application closed manually";
  auto at = log.find(tail);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log.find(tail, at + 1), std::string::npos);
  EXPECT_NE(log.find(std::string(48, '#') + "end", at), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 51), std::string(48, '#') + "end");
}

// The request in progress stops after the recording in hand and ends; then
// the window unloads.
TEST(MainWindowTray, CloseDuringARequestStopsTheExportAfterTheRecordingInHand) {
  WindowWorld w;
  frmMain& win = w.Load();
  for (const auto& r : Recordings(3)) w.server.AddRecording(r);
  QSignalSpy unloaded(&win, &frmMain::unloaded);
  bool asked = false;
  w.ui.onDoEvents = nullptr;
  win.Cycle().RequestCountdown = 1;
  // Events run once before the ticker and again after each PDF; "Close"
  // arrives after the first PDF.
  QTimer::singleShot(0, &win, [&] {
    QTimer::singleShot(0, &win, [&] {
      asked = true;
      win.mnuClose_Click();
    });
  });
  win.Timer1_Timer();
  EXPECT_TRUE(asked);
  EXPECT_EQ(unloaded.count(), 1);
  const std::string log = w.Log();
  EXPECT_GT(log.find("OrvanaIF Application closed manually"), log.find("OrvanaIF Starting Gui-Element HIDDEN"));
  EXPECT_EQ(log.substr(log.size() - 51), std::string(48, '#') + "end");
  EXPECT_TRUE(w.app.closing.Requested());
  EXPECT_TRUE(w.LogHas("Export stopped, the program is closing; recordings not yet looked at: 2"));
  const auto first = log.find("Downloaded PDF from Server: ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("Downloaded PDF from Server: ", first + 1), std::string::npos);
}

TEST(MainWindowCountdown, IntervalZeroIsInactive) {
  WindowWorld w("0");
  frmMain& win = w.Load();
  win.Timer1_Timer();
  win.Timer1_Timer();
  EXPECT_EQ(w.Text("lbl_timer_1"), "inactive, due to app settings.");
  EXPECT_TRUE(w.server.Requests().empty());
}

TEST(MainWindowCountdown, IntervalSixtyCountsAndRequestsAtZero) {
  WindowWorld w("60");
  frmMain& win = w.Load();
  for (const auto& r : Recordings(3)) w.server.AddRecording(r);
  win.Timer1_Timer();
  EXPECT_EQ(w.Text("lbl_timer_1"), "59");
  for (int i = 0; i < 58; ++i) win.Timer1_Timer();
  EXPECT_EQ(w.Text("lbl_timer_1"), "1");
  EXPECT_TRUE(w.server.Requests().empty());
  win.Timer1_Timer();
  EXPECT_EQ(w.Text("lbl_timer_1"), "60");
  auto* status = w.Find<QLabel>("lblStatus");
  EXPECT_EQ(status->text(), "2021-03-10 12:00:00: 200, OK Request successful");
  EXPECT_TRUE(status->styleSheet().contains("rgb(0,0,0)"));
  EXPECT_TRUE(w.Find<QTableWidget>("fgView")->isVisibleTo(&win));
  EXPECT_EQ(w.Find<QTableWidget>("fgView")->rowCount(), 3);

  w.server.SetRawAnswer(standin::Route::Ticker, "gateway down", 502);
  for (int i = 0; i < 60; ++i) win.Timer1_Timer();
  EXPECT_EQ(status->text(), "2021-03-10 12:00:00:  Request failure, no data received.");
  EXPECT_TRUE(status->styleSheet().contains("rgb(255,0,0)"));
  EXPECT_TRUE(w.LogHas("Request (automatic) failure, no data received: gateway down"));
}

TEST(MainWindowAdvanced, TabShowsUtcNowAndTheManualRequestAsksForThatWeek) {
  WindowWorld w;
  frmMain& win = w.Load();
  auto* tab = w.Find<QTabWidget>("SSTab1");
  tab->setCurrentIndex(2);
  auto* picker = w.Find<QDateTimeEdit>("DTPicker1");
  EXPECT_EQ(picker->dateTime().toString("yyyy-MM-dd HH:mm:ss"), "2021-03-10 12:00:00");
  picker->setDateTime(QDateTime(QDate(2020, 12, 28), QTime(8, 0)));
  w.Find<QPushButton>("cmdRequest")->click();
  ASSERT_FALSE(w.server.Requests().empty());
  EXPECT_NE(w.server.Requests().back().path.find("/20201228/20210104"), std::string::npos);
  EXPECT_EQ(w.Find<QPushButton>("cmdRequest")->text(), "Start Request");
  EXPECT_TRUE(w.Find<QTimer>("Timer1")->isActive());
  EXPECT_EQ(w.Text("lblscroll"), "Page 1 of 1");
  EXPECT_FALSE(win.FormLoading);
}

TEST(MainWindowAdvanced, OpenLogfileHandsThePathToTheShell) {
  WindowWorld w;
  w.Load();
  w.Find<QPushButton>("cmdLogfile")->click();
  EXPECT_EQ(w.ui.opened, std::vector<std::string>{w.app.cfg.strAppDataFolder + "/Log.txt"});
}

}  // namespace
}  // namespace orvana::test
