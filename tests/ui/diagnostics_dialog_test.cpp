// The dialog skin's wiring: the form's values reach the boxes, the buttons
// reach the form, and a box the user edits is what the form reads.
#include "ui_fixture.h"

namespace orvana::test {
namespace {

TEST(QtDialog, DoubleClickShowsTheRowAndButtonsReachTheForm) {
  WindowWorld w;
  for (const auto& r : Recordings(2)) w.server.AddRecording(r);
  MainWindow& win = w.Load();
  win.Form().Cycle().countdownSeconds = 1;
  win.Form().Tick();
  auto* grid = w.Find<QTableWidget>("RecordsGrid");
  ASSERT_EQ(grid->rowCount(), 2);
  const int k = grid->columnCount();
  bool shown = false;
  w.onDialog = [&](RecordingDialog& d) {
    shown = true;
    EXPECT_EQ(d.windowTitle(), "Name des Dialogfeldes");
    EXPECT_EQ(d.objectName(), "RecordingDialog");
    EXPECT_EQ(d.PathBox(0)->text(), grid->item(1, k - 4)->text());
    EXPECT_EQ(d.PathBox(2)->text(), grid->item(1, k - 2)->text());
    EXPECT_EQ(d.Form().RecordTag(), grid->item(1, 0)->text().toStdString());
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(d.Button(i)->objectName().toStdString(), "cmdOpen_" + std::to_string(i));
    EXPECT_EQ(d.Button(3)->text(), "CreateLnkFile");
    d.PathBox(0)->setText("/edited.ini");
    d.Button(0)->click();
    d.Button(7)->click();
    d.PathBox(1)->clear();
    d.Button(3)->click();
    EXPECT_EQ(d.PathBox(1)->text(), grid->item(1, k - 3)->text());
  };
  grid->setCurrentCell(1, 0);
  emit grid->cellDoubleClicked(1, 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(w.ui.opened, (std::vector<std::string>{"/edited.ini", w.app.cfg.pdfFolder}));
  EXPECT_EQ(w.boxes, std::vector<std::string>{"File created: " + grid->item(1, k - 3)->text().toStdString()});
}

}  // namespace
}  // namespace orvana::test
