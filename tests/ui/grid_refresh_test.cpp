// A timed refresh of the records grid as assistive technology sees it: it
// neither moves the focus nor reports a focus, wherever the user is, and the
// user's cell keeps its row and column.
#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include "ui_fixture.h"

namespace orvana::test {
namespace {

// Everything that reads as a focus: the widgets' focus-in events and the
// focus events a screen reader hears.
class FocusWitness : public QObject {
 public:
  FocusWitness() {
    // Qt raises accessibility events only once a screen reader is there;
    // this stands in for one, and hears them in place of the platform.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    heard_ = &accessible;
    QAccessible::installUpdateHandler(&Hear);
    qApp->installEventFilter(this);
  }
  ~FocusWitness() override {
    QAccessible::installUpdateHandler(nullptr);
    heard_ = nullptr;
  }
  std::vector<std::string> accessible;  // the focus events' objects
  std::vector<std::string> focusIn;     // the widgets that got the focus

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) focusIn.push_back(watched->objectName().toStdString());
    return false;
  }

 private:
  static inline std::vector<std::string>* heard_ = nullptr;
  static void Hear(QAccessibleEvent* event) {
    if (heard_ && event->type() == QAccessible::Focus)
      heard_->push_back(event->object() ? event->object()->objectName().toStdString() : "?");
  }
};

// One timed request that brings new recordings, as the timer starts it.
void TimedRefresh(WindowWorld& w, MainWindow& win, int firstTorsoId) {
  for (const auto& r : Recordings(2, firstTorsoId)) w.server.AddRecording(r);
  win.Form().Cycle().SetCountdownSeconds(1);
  win.Form().Tick();
  win.Form().Cycle().WaitForRequest();
}

TEST(QtGridRefresh, NeitherMovesNorReportsTheFocusAndKeepsTheCell) {
  WindowWorld w;
  MainWindow& win = w.Load();
  TimedRefresh(w, win, 100001);
  win.show();
  QApplication::setActiveWindow(&win);
  auto* grid = w.Find<QTableWidget>("RecordsGrid");
  auto* tabs = w.Find<QTabWidget>("PageTabs");
  ASSERT_EQ(grid->rowCount(), 2);

  struct Case {
    const char* where;
    int page;
    const char* focus;
  };
  int torso = 100101;
  for (const Case& c : {Case{"on the settings page", 1, "UserNameBox"}, Case{"in the grid", 0, "RecordsGrid"}}) {
    tabs->setCurrentIndex(0);
    grid->setFocus();
    grid->setCurrentCell(1, 2);
    tabs->setCurrentIndex(c.page);
    QWidget* focus = w.Find<QWidget>(c.focus);
    focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focus) << c.where;
    const int rowsBefore = grid->rowCount();

    FocusWitness witness;
    TimedRefresh(w, win, torso);
    torso += 100;
    EXPECT_EQ(grid->rowCount(), rowsBefore + 2) << c.where << ": the refresh wrote the grid";
    EXPECT_EQ(QApplication::focusWidget(), focus) << c.where;
    EXPECT_EQ(witness.focusIn, std::vector<std::string>{}) << c.where;
    EXPECT_EQ(witness.accessible, std::vector<std::string>{}) << c.where;
    EXPECT_EQ(grid->currentRow(), 1) << c.where;
    EXPECT_EQ(grid->currentColumn(), 2) << c.where;
    EXPECT_EQ(grid->selectedItems().size(), grid->columnCount()) << c.where << ": the whole row stays selected";
  }

  // A row the form moves the cursor to while the user is elsewhere is no
  // focus either; it keeps the column.
  w.Find<QWidget>("UserNameBox")->setFocus();
  FocusWitness witness;
  win.SetGridCurrentRow(ControlId::RecordsGrid, 3);
  EXPECT_EQ(grid->currentRow(), 3);
  EXPECT_EQ(grid->currentColumn(), 2);
  EXPECT_EQ(witness.accessible, std::vector<std::string>{});
}

}  // namespace
}  // namespace orvana::test
