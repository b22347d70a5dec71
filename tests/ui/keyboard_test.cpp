// The Qt window driven by the keyboard alone: the grid is one stop in the
// Tab order, the window's own keys pass through it.
#include <QCalendarWidget>
#include <QPlainTextEdit>
#include <QTest>

#include "ui_fixture.h"

namespace orvana::test {
namespace {

// The window with `count` recordings on its records page, shown and active,
// so keys reach it as they reach a user's window.
MainWindow& LoadWithRows(WindowWorld& w, int count) {
  // Recordings are added to w.server before the load, and a one-second countdown followed by one
  // Tick starts the timed request. Once WaitForRequest returns, the grid holds `count` rows.
  // Showing and activating the window come last, so focus and key events land as they would for a
  // user.
  for (const auto& r : Recordings(count)) w.server.AddRecording(r);
  MainWindow& win = w.Load();
  win.Form().Cycle().SetCountdownSeconds(1);
  win.Form().Tick();
  win.Form().Cycle().WaitForRequest();
  win.show();
  QApplication::setActiveWindow(&win);
  return win;
}

// A key as the user types it: to whatever has the focus.
void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Keys go to the focus widget, not to the window, so each test sees where the focus really is.
  // ASSERT_NE in this void helper returns only from Type, not from the calling test.
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

TEST(QtKeyboard, TabLeavesTheGridAndTheWindowsKeysPassThroughIt) {
  WindowWorld w;
  MainWindow& win = LoadWithRows(w, 3);
  auto* grid = w.Find<QTableWidget>("RecordsGrid");
  auto* tabs = w.Find<QTabWidget>("PageTabs");

  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
  };
  // Both directions must take the focus off the grid in one key press while the cell cursor stays
  // at row 0, column 0, where the load left it. Backtab is sent with Shift, as a real keyboard
  // sends it.
  for (const Case& c : {Case{"Tab", Qt::Key_Tab, Qt::NoModifier}, Case{"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier}}) {
    grid->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    Type(c.key, c.modifiers);
    EXPECT_NE(QApplication::focusWidget(), grid) << c.what;
    EXPECT_EQ(grid->currentRow(), 0) << c.what << " moved no cell";
    EXPECT_EQ(grid->currentColumn(), 0) << c.what;
  }

  // Ctrl+Tab from inside the grid must still reach the tab widget and turn to page 1. The page is
  // turned back so the Esc check below starts on the records page.
  grid->setFocus();
  Type(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(tabs->currentIndex(), 1) << "Ctrl+Tab turns to the next page";
  tabs->setCurrentIndex(0);

  // The tray is reported available first because the close box hides the window only when there is
  // a tray; without one the close minimizes, as the close-box test in main_window_test checks.
  win.trayAvailable = [] { return true; };
  grid->setFocus();
  Type(Qt::Key_Escape);
  EXPECT_FALSE(win.isVisible()) << "Esc is the close box: the window goes to the tray";
}

TEST(QtKeyboard, EnterSpaceAndTheMenuKeyOpenTheCurrentRow) {
  WindowWorld w;
  LoadWithRows(w, 3);
  auto* grid = w.Find<QTableWidget>("RecordsGrid");
  std::vector<std::string> opened;
  // onDialog records the id of every recording dialog opened, so each key can be shown to open
  // exactly one dialog, for the current row.
  w.onDialog = [&](RecordingDialog& d) { opened.push_back(d.Form().RecordId()); };
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
  };
  for (const Case& c : {Case{"Enter", Qt::Key_Return, Qt::NoModifier}, Case{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                        Case{"Space", Qt::Key_Space, Qt::NoModifier}, Case{"menu key", Qt::Key_Menu, Qt::NoModifier}}) {
    opened.clear();
    grid->setFocus();
    // The cursor is put in column 1, not column 0, so the expected id, read from column 0 of row
    // 2, proves the key opens the whole current row and not the cell's own text.
    grid->setCurrentCell(2, 1);
    Type(c.key, c.modifiers);
    EXPECT_EQ(opened, std::vector<std::string>{grid->item(2, 0)->text().toStdString()}) << c.what;
  }
  opened.clear();
  grid->setFocus();
  // Down is the control case: with `opened` cleared, an arrow key must open nothing.
  Type(Qt::Key_Down);
  EXPECT_TRUE(opened.empty()) << "the arrows only move the cursor";
}

TEST(QtKeyboard, PagesAreTurnedFromTheScrollBarAndFromTheGridsEnds) {
  WindowWorld w;
  LoadWithRows(w, 41);
  auto* grid = w.Find<QTableWidget>("RecordsGrid");
  auto* bar = w.Find<QScrollBar>("PageScrollBar");
  // 41 recordings at 20 rows a page give pages of 20, 20 and 1. The bar's values run from 1, so
  // its maximum equals the page count, 3.
  ASSERT_EQ(bar->maximum(), 3);

  grid->setFocus();
  Type(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), bar) << "the scroll bar follows the grid in the Tab order";
  // On the focused bar, PageDown and PageUp step one page, and End and Home jump to the last and
  // first pages. The last page holds the single remaining row of the 41.
  Type(Qt::Key_PageDown);
  EXPECT_EQ(w.Text("PageLabel"), "Page 2 of 3");
  Type(Qt::Key_PageUp);
  EXPECT_EQ(w.Text("PageLabel"), "Page 1 of 3");
  Type(Qt::Key_End);
  EXPECT_EQ(w.Text("PageLabel"), "Page 3 of 3");
  EXPECT_EQ(grid->rowCount(), 1);
  Type(Qt::Key_Home);
  EXPECT_EQ(w.Text("PageLabel"), "Page 1 of 3");

  // Inside the page the paging keys move the cursor; at its ends they turn
  // the page and the cursor goes on, in its column.
  grid->setFocus();
  // From row 0, PageDown stays inside the 20-row page, so only the cursor moves and the label
  // still reads page 1.
  grid->setCurrentCell(0, 2);
  Type(Qt::Key_PageDown);
  EXPECT_GT(grid->currentRow(), 0);
  EXPECT_EQ(w.Text("PageLabel"), "Page 1 of 3");
  const QString lastOfFirst = grid->item(19, 0)->text();
  // From the last row, 19, PageDown turns to page 2, puts the cursor on row 0 in the same column 2
  // and leaves the focus on the grid. PageUp then lands back on row 19, whose id is compared with
  // the one saved before the turn.
  grid->setCurrentCell(19, 2);
  Type(Qt::Key_PageDown);
  EXPECT_EQ(w.Text("PageLabel"), "Page 2 of 3");
  EXPECT_EQ(grid->currentRow(), 0);
  EXPECT_EQ(grid->currentColumn(), 2);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  Type(Qt::Key_PageUp);
  EXPECT_EQ(w.Text("PageLabel"), "Page 1 of 3");
  EXPECT_EQ(grid->currentRow(), 19);
  EXPECT_EQ(grid->item(19, 0)->text(), lastOfFirst);
  grid->setCurrentCell(0, 2);
  // At row 0 of the first page, PageUp has no page to turn to, so neither the page nor the cursor
  // changes.
  Type(Qt::Key_PageUp);
  EXPECT_EQ(w.Text("PageLabel"), "Page 1 of 3") << "no page before the first";
  EXPECT_EQ(grid->currentRow(), 0);
}

TEST(QtKeyboard, AccessKeysReachTheirControlsOnTheLettersOfWindows) {
  WindowWorld w;
  LoadWithRows(w, 1);
  auto* tabs = w.Find<QTabWidget>("PageTabs");
  struct Case {
    int page;
    char key;
    const char* control;
  };
  // Each case starts on a button of its own page, so the focus starts away from the target
  // control. U is used on both page 1 and page 2, so the access key must resolve to the control on
  // the current page.
  for (const Case& c : {Case{1, 'U', "UserNameBox"}, Case{1, 'W', "PasswordBox"}, Case{1, 'R', "RecordsFolderBox"},
                        Case{1, 'L', "LinkFolderBox"}, Case{1, 'T', "IntervalBox"}, Case{1, 'A', "AutostartBox"},
                        Case{2, 'U', "WeekStartPicker"}}) {
    tabs->setCurrentIndex(c.page);
    w.Find<QWidget>(c.page == 1 ? "ValidateButton" : "RequestButton")->setFocus();
    // Qt::Key_A to Key_Z are consecutive codes, so the letter's offset from 'A' gives its key; for
    // example, 'W' gives Key_A + 22.
    Type(Qt::Key_A + (c.key - 'A'), Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.Find<QWidget>(c.control)) << "Alt+" << c.key;
  }
  // The check box is ticked as a click on it would, which Qt shows first.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.os.companionCalls.size() == 1; }, 120000))  // the deadline ends a hang
      << "Alt+A also ticks the check box";
  // A label without a control to hand the focus to would show its "&".
  for (const char* label : {"userNameLabel", "passwordLabel", "recordsFolderLabel", "linkFolderLabel", "Label1", "requestLabel"})
    EXPECT_NE(w.Find<QLabel>(label)->buddy(), nullptr) << label;
}

TEST(QtKeyboard, TheDatePickersCalendarOpensFromTheKeyboard) {
  WindowWorld w;
  LoadWithRows(w, 1);
  w.Find<QTabWidget>("PageTabs")->setCurrentIndex(2);
  auto* picker = w.Find<QDateTimeEdit>("WeekStartPicker");
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
  };
  // Each case first moves the date by three days. The calendar's selected date must therefore come
  // from the picker's current date when the calendar opens, not from an earlier opening.
  for (const Case& c : {Case{"Alt+Down", Qt::Key_Down, Qt::AltModifier}, Case{"F4", Qt::Key_F4, Qt::NoModifier}}) {
    picker->setDate(picker->date().addDays(3));
    picker->setFocus();
    // No popup may be open before the key, or the check after it could see an older popup.
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    Type(c.key, c.modifiers);
    QWidget* popup = QApplication::activePopupWidget();
    EXPECT_NE(popup, nullptr) << c.what;
    EXPECT_EQ(picker->calendarWidget()->selectedDate(), picker->date()) << c.what;
    // The popup is closed so that the next case starts with none open.
    if (popup) popup->close();
  }
}

TEST(QtKeyboard, TabLeavesTheDialogsUserFieldsBox) {
  WindowWorld w;
  LoadWithRows(w, 1);
  auto* grid = w.Find<QTableWidget>("RecordsGrid");
  bool left = false;
  // The checks run inside onDialog while the dialog exists. The dialog is shown and activated so
  // Tab reaches it as a user's key would, and `left` carries the result out.
  w.onDialog = [&](RecordingDialog& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    auto* fields = d.findChild<QPlainTextEdit*>("UserFieldsBox");
    ASSERT_NE(fields, nullptr);
    const QString before = fields->toPlainText();
    fields->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), fields);
    Type(Qt::Key_Tab);
    // A QPlainTextEdit inserts a tab character by default. Here Tab must instead move the focus on
    // and leave the text unchanged.
    left = QApplication::focusWidget() != fields;
    EXPECT_EQ(fields->toPlainText(), before) << "no tab typed into it";
    d.hide();
  };
  grid->setFocus();
  // Return on the grid opens the current row's dialog, which runs the handler above.
  Type(Qt::Key_Return);
  EXPECT_TRUE(left);
}

}  // namespace
}  // namespace orvana::test
