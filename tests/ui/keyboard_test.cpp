// The Qt window driven by the keyboard alone: the grid is one stop in the
// Tab order, the window's own keys pass through it.
#include <QTest>

#include "ui_fixture.h"

namespace orvana::test {
namespace {

// The window with `count` recordings on its records page, shown and active,
// so keys reach it as they reach a user's window.
MainWindow& LoadWithRows(WindowWorld& w, int count) {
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
  for (const Case& c : {Case{"Tab", Qt::Key_Tab, Qt::NoModifier}, Case{"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier}}) {
    grid->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    Type(c.key, c.modifiers);
    EXPECT_NE(QApplication::focusWidget(), grid) << c.what;
    EXPECT_EQ(grid->currentRow(), 0) << c.what << " moved no cell";
    EXPECT_EQ(grid->currentColumn(), 0) << c.what;
  }

  grid->setFocus();
  Type(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(tabs->currentIndex(), 1) << "Ctrl+Tab turns to the next page";
  tabs->setCurrentIndex(0);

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
    grid->setCurrentCell(2, 1);
    Type(c.key, c.modifiers);
    EXPECT_EQ(opened, std::vector<std::string>{grid->item(2, 0)->text().toStdString()}) << c.what;
  }
  opened.clear();
  grid->setFocus();
  Type(Qt::Key_Down);
  EXPECT_TRUE(opened.empty()) << "the arrows only move the cursor";
}

}  // namespace
}  // namespace orvana::test
