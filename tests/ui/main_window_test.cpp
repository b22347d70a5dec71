// The Qt skin's wiring: every control the forms name exists under its name,
// the form's writes reach the widgets, and the user's actions reach the form.
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>

#include <time.h>

#include "support/scoped_env.h"
#include "ui_fixture.h"

namespace orvana::test {
namespace {

// The loop casts every integer from MainWindow to ExportingWorkstationLabel to a ControlId. Each
// id must resolve to a widget whose objectName equals ControlName of that id.
TEST(QtSkin, EveryControlOfTheFormExistsUnderItsName) {
  WindowWorld w;
  MainWindow& win = w.Load();
  for (int id = static_cast<int>(ControlId::MainWindow); id <= static_cast<int>(ControlId::ExportingWorkstationLabel); ++id) {
    const auto c = static_cast<ControlId>(id);
    ASSERT_NE(win.Control(c), nullptr) << ControlName(c);
    EXPECT_EQ(win.Control(c)->objectName().toStdString(), ControlName(c));
  }
  auto* tab = w.Find<QTabWidget>("PageTabs");
  // The page order is fixed: index 0 is the records page, which other tests return to with
  // setCurrentIndex(0), and index 2 holds the week picker.
  ASSERT_EQ(tab->count(), 3);
  EXPECT_EQ(tab->tabText(0), "Data View");
  EXPECT_EQ(tab->tabText(1), "Settings");
  EXPECT_EQ(tab->tabText(2), "Advanced");
  EXPECT_EQ(w.Find<QRadioButton>("ExportBothOption")->text(),
            "Create both, even it is not neccessary at all!!!!! and download pdfs");
  EXPECT_EQ(w.Find<QLineEdit>("PasswordBox")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w.Text("CountdownCaption"), "Next data request (seconds): ");
  EXPECT_EQ(w.Text("CountdownLabel"), "- - -");
}

TEST(QtSkin, TheLoadReachesTheWidgets) {
  WindowWorld w;
  MainWindow& win = w.Load();
  EXPECT_EQ(win.windowTitle(), "OrvanaIF V1.0.2");
  auto* cb = w.Find<QComboBox>("IntervalBox");
  // After the load, the interval box offers five choices with 60 selected, and the tick timer runs
  // at 1000 ms, so the countdown counts whole seconds.
  ASSERT_EQ(cb->count(), 5);
  EXPECT_EQ(cb->currentText(), "60");
  EXPECT_EQ(w.Find<QLineEdit>("LinkFolderBox")->text().toStdString(), w.link.string());
  EXPECT_TRUE(w.Find<QRadioButton>("ExportBothOption")->isChecked());
  EXPECT_EQ(w.Find<QLineEdit>("UserNameBox")->text(), "demo");
  EXPECT_EQ(w.Text("PageLabel"), "Page 1 of 1");
  EXPECT_EQ(w.Find<QTimer>("tickTimer")->interval(), 1000);
  // The skin's own writes raised no handler.
  EXPECT_FALSE(w.LogHas("changed manually"));
  // Offscreen there is no tray, so the window shows itself.
  EXPECT_TRUE(w.LogHas("OrvanaIF no system tray available, showing the window."));
  EXPECT_TRUE(win.isVisible());
}

TEST(QtSkin, ATimedRequestFillsStatusGridAndCountdown) {
  WindowWorld w;
  MainWindow& win = w.Load();
  // The recordings are added after the load, so only the timed request can bring them into the
  // grid.
  for (const auto& r : Recordings(3)) w.server.AddRecording(r);
  win.Form().Cycle().SetCountdownSeconds(1);
  // An interval of 0 fires the timer on each pass of the event loop, so the loop below reaches the
  // processing text without waiting a second per tick.
  w.Find<QTimer>("tickTimer")->setInterval(0);
  w.Find<QTimer>("tickTimer")->start();
  // The timer's tick starts the request on its worker; the window's loop
  // runs on meanwhile, and the request's end is waited for.
  while (w.Text("CountdownLabel") != "  -> processing request...")
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // The timer is stopped before the wait so that no further tick starts another request while
  // WaitForRequest blocks. Afterwards the countdown reads 60, the interval the load selected.
  w.Find<QTimer>("tickTimer")->stop();
  win.Form().Cycle().WaitForRequest();
  EXPECT_EQ(w.Text("CountdownLabel"), "60");
  // The status stamp is the fixture clock's time, the same value the week picker shows after the
  // load, so the text can be compared exactly.
  EXPECT_EQ(w.Text("StatusLabel"), "2021-03-10 12:00:00: 200, OK Request successful");
  // A success is drawn in the scheme's own text colour.
  EXPECT_TRUE(w.Find<QLabel>("StatusLabel")->styleSheet().isEmpty()) << w.Find<QLabel>("StatusLabel")->styleSheet().toStdString();
  auto* grid = w.Find<QTableWidget>("RecordsGrid");
  EXPECT_TRUE(grid->isVisibleTo(&win));
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "id");
  // After the request, the first row is current and the whole row is selected, which gives one
  // selected item per column.
  EXPECT_EQ(grid->currentRow(), 0);
  EXPECT_EQ(grid->selectedItems().size(), grid->columnCount());

  // The user's row survives the next refresh in the real grid too.
  grid->setCurrentCell(2, 0);
  // ShowRecordsPage with the bar's current value redraws the same page, as a refresh does, and the
  // user's row 2 must survive it.
  win.Form().ShowRecordsPage(win.Form().ScrollValue());
  EXPECT_EQ(grid->currentRow(), 2);
  EXPECT_EQ(grid->rowCount(), 3);
}

TEST(QtSkin, UserActionsReachTheForm) {
  WindowWorld w;
  MainWindow& win = w.Load();
  // The button asks w.ui to open Log.txt in the configured data folder, and the full path is
  // compared.
  w.Find<QPushButton>("OpenLogFileButton")->click();
  EXPECT_EQ(w.ui.opened, std::vector<std::string>{w.app.cfg.dataFolder + "/Log.txt"});

  auto* cb = w.Find<QComboBox>("IntervalBox");
  // setCurrentIndex alone does not emit activated, so the test emits it as a mouse choice would.
  // Index 0 stores "0" as request_timer_time.
  cb->setCurrentIndex(0);
  emit cb->activated(0);
  EXPECT_EQ(GetSetting(w.app, "request_timer_time", ""), "0");
  // The keyboard path is a key release on the box after its index has changed. Index 1 sets the
  // countdown to 10 seconds.
  cb->setCurrentIndex(1);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(cb, &up);
  EXPECT_EQ(win.Form().Cycle().CountdownSeconds(), 10);

  // ExportNoneOption maps to ExportMode::PdfOnly.
  w.Find<QRadioButton>("ExportNoneOption")->click();
  EXPECT_EQ(w.app.cfg.exportMode, ExportMode::PdfOnly);
  w.Find<QCheckBox>("AutostartBox")->click();
  ASSERT_EQ(w.os.companionCalls.size(), 1u);
  // rfind at position 0 checks only that the companion call starts with "autostart;1;", the
  // enabling form.
  EXPECT_EQ(w.os.companionCalls[0].rfind("autostart;1;", 0), 0u);

  const std::string folder = w.env.MakeDir("chosen").string();
  // nextFolder is the answer the folder chooser gives, and the choice must reach both the box and
  // cfg.linkFolder.
  w.nextFolder = folder;
  w.Find<QPushButton>("LinkFolderButton")->click();
  EXPECT_EQ(w.Find<QLineEdit>("LinkFolderBox")->text().toStdString(), folder);
  EXPECT_EQ(w.app.cfg.linkFolder, folder);

  w.Find<QLineEdit>("UserNameBox")->setText("demo");
  w.Find<QPushButton>("ValidateButton")->click();
  // The button is disabled at once and enabled again only after the check's request ends, so it is
  // read both before and after WaitForRequest.
  EXPECT_FALSE(w.Find<QPushButton>("ValidateButton")->isEnabled()) << "greyed out while the check runs";
  win.Form().Cycle().WaitForRequest();
  EXPECT_TRUE(w.Find<QPushButton>("ValidateButton")->isEnabled());
  EXPECT_EQ(w.boxes.back(), "200, OK");
}

TEST(QtSkin, ScrollBarTabsAndManualRequest) {
  WindowWorld w;
  MainWindow& win = w.Load();
  for (const auto& r : Recordings(21)) w.server.AddRecording(r);
  win.Form().Cycle().SetCountdownSeconds(1);
  win.Form().Tick();
  win.Form().Cycle().WaitForRequest();
  auto* scroll = w.Find<QScrollBar>("PageScrollBar");
  // 21 recordings give pages of 20 and 1, so value 2 shows the single row of the second page.
  ASSERT_EQ(scroll->maximum(), 2);
  scroll->setValue(2);
  EXPECT_EQ(w.Text("PageLabel"), "Page 2 of 2");
  EXPECT_EQ(w.Find<QTableWidget>("RecordsGrid")->rowCount(), 1);

  auto* tab = w.Find<QTabWidget>("PageTabs");
  tab->setCurrentIndex(2);
  auto* picker = w.Find<QDateTimeEdit>("WeekStartPicker");
  // Before any change, the picker holds the fixture clock's time.
  EXPECT_EQ(picker->dateTime().toString("yyyy-MM-dd HH:mm:ss"), "2021-03-10 12:00:00");
  // A start of 2020-12-28 must request the span up to 2021-01-04, seven days later, written in the
  // path as yyyyMMdd/yyyyMMdd.
  picker->setDateTime(QDateTime(QDate(2020, 12, 28), QTime(8, 0)));
  w.Find<QPushButton>("RequestButton")->click();
  win.Form().Cycle().WaitForRequest();
  EXPECT_NE(w.server.Requests().back().path.find("/20201228/20210104"), std::string::npos);
  // After a manual request, the button caption is restored and the tick timer runs again.
  EXPECT_EQ(w.Find<QPushButton>("RequestButton")->text(), "Start Request");
  EXPECT_TRUE(w.Find<QTimer>("tickTimer")->isActive());
}

// The picker shows and asks for the UTC wall time, also where that time
// does not exist as local time (Berlin's spring switch skips 02:00-02:59)
// or exists twice (the autumn switch).
TEST(QtSkin, TheWeekPickerHoldsUtcAcrossDaylightSavingSwitches) {
  // tzset makes the C library read the TZ value that ScopedEnv has just set, so local-time
  // conversions in this test use Berlin's rules.
  ScopedEnv berlin("TZ", "Europe/Berlin");
  tzset();
  struct Case {
    DateTime utc;
    const char* shown;
    const char* asked;
  } cases[] = {
      {{2026, 3, 29, 2, 30, 0}, "2026-03-29 02:30:00", "/20260329/20260405"},
      {{2026, 3, 29, 2, 0, 0}, "2026-03-29 02:00:00", "/20260329/20260405"},
      {{2026, 10, 25, 2, 30, 0}, "2026-10-25 02:30:00", "/20261025/20261101"},
  };
  // For example, 02:30 UTC on 2026-03-29 must show as 02:30 and request 20260329 to 20260405, the
  // following seven days, even though that wall time is skipped in local time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    WindowWorld w;
    // A fresh WindowWorld is made for each case, so the clock is set before the load that fills
    // the picker.
    w.clock.Set(c.utc);  // the platform's zone is UTC: the clock's time is the UTC stamp
    MainWindow& win = w.Load();
    w.Find<QTabWidget>("PageTabs")->setCurrentIndex(2);
    auto* picker = w.Find<QDateTimeEdit>("WeekStartPicker");
    EXPECT_EQ(picker->text().toStdString(), c.shown);
    w.Find<QPushButton>("RequestButton")->click();
    win.Form().Cycle().WaitForRequest();
    ASSERT_FALSE(w.server.Requests().empty());
    EXPECT_NE(w.server.Requests().back().path.find(c.asked), std::string::npos) << w.server.Requests().back().path;
    // No message box means each value was accepted as a valid start.
    EXPECT_TRUE(w.boxes.empty());
  }
  tzset();
}

// A picker that holds no valid value asks for nothing and says so, rather
// than asking for whatever it held before (once 2000-01-01).
TEST(QtSkin, APickerWithoutAValidValueIsRefusedWithAMessage) {
  WindowWorld w;
  MainWindow& win = w.Load();
  w.Find<QTabWidget>("PageTabs")->setCurrentIndex(2);
  // February 30 is not a date, so the picker is left without a valid value, and the request must
  // be refused.
  win.SetDateTime(ControlId::WeekStartPicker, DateTime{2026, 2, 30, 0, 0, 0});
  // The request count is taken before the click, so a refused request shows up as an unchanged
  // count.
  const std::size_t asked = w.server.Requests().size();
  w.Find<QPushButton>("RequestButton")->click();
  win.Form().Cycle().WaitForRequest();
  EXPECT_EQ(w.server.Requests().size(), asked);
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0], "Das gewählte Startdatum ist ungültig. Bitte ein Datum wählen und die Anfrage erneut starten.");
  EXPECT_NE(w.Log().find("Request (manually) refused: the chosen start is not a valid date and time"), std::string::npos);
  // A refusal still restores the caption and the tick timer, as a finished request does.
  EXPECT_EQ(w.Find<QPushButton>("RequestButton")->text(), "Start Request");
  EXPECT_TRUE(w.Find<QTimer>("tickTimer")->isActive());

  // A value picked again is asked for.
  w.Find<QDateTimeEdit>("WeekStartPicker")->setDateTime(QDateTime(QDate(2020, 12, 28), QTime(8, 0), Qt::UTC));
  w.Find<QPushButton>("RequestButton")->click();
  win.Form().Cycle().WaitForRequest();
  ASSERT_GT(w.server.Requests().size(), asked);
  EXPECT_NE(w.server.Requests().back().path.find("/20201228/20210104"), std::string::npos);
}

TEST(QtSkin, CloseBoxHidesTrayMenuFollowsAndCloseEndsOnce) {
  WindowWorld w;
  MainWindow& win = w.Load();
  // With a tray reported, the close box hides the window instead of ending it. The tray's show
  // item reads Hide or Show according to visibility.
  win.trayAvailable = [] { return true; };
  QSignalSpy unloaded(&win, &MainWindow::unloaded);
  auto* show = win.findChild<QAction*>("TrayShowItem");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(win.findChild<QAction*>("TrayCloseItem")->text(), "Close");
  // aboutToShow is emitted by hand to run the text update that opening the real menu would run.
  emit win.findChild<QMenu*>("trayMenu")->aboutToShow();
  EXPECT_EQ(show->text(), "Hide");
  // close() returns false because the close is refused: the window is hidden, not closed.
  EXPECT_FALSE(win.close());  // the close box
  EXPECT_FALSE(win.isVisible());
  EXPECT_EQ(show->text(), "Show");
  show->trigger();
  EXPECT_TRUE(win.isVisible());
  EXPECT_EQ(show->text(), "Hide");

  // Without a tray, the close box minimizes the window instead, and still nothing is unloaded.
  win.trayAvailable = [] { return false; };
  EXPECT_FALSE(win.close());
  EXPECT_TRUE(win.isMinimized());
  EXPECT_EQ(unloaded.count(), 0);

  // After both the tray's Close item and Form().Unload(), unloaded has fired exactly once, and the
  // window is hidden with its tick timer stopped.
  win.findChild<QAction*>("TrayCloseItem")->trigger();
  win.Form().Unload();
  EXPECT_EQ(unloaded.count(), 1);
  EXPECT_FALSE(win.isVisible());
  EXPECT_FALSE(win.findChild<QTimer*>("tickTimer")->isActive());
  const std::string log = w.Log();
  // The log ends with 48 '#' characters followed by "end", 51 characters in all, so the last 51
  // characters are compared.
  EXPECT_EQ(log.substr(log.size() - 51), std::string(48, '#') + "end");
}

}  // namespace
}  // namespace orvana::test
