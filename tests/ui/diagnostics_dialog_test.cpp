// The dialog skin's wiring: the form's values reach the boxes, the buttons
// reach the form, and a box the user edits is what the form reads.
#include "ui_fixture.h"

namespace orvana::test {
namespace {

// A countdown of 1 s and one Tick start a request cycle, and WaitForRequest lets both recordings
// reach the grid before it is checked.
TEST(QtDialog, DoubleClickShowsTheRowAndButtonsReachTheForm) {
  WindowWorld w;
  for (const auto& r : Recordings(2)) w.server.AddRecording(r);
  MainWindow& win = w.Load();
  win.Form().Cycle().SetCountdownSeconds(1);
  win.Form().Tick();
  win.Form().Cycle().WaitForRequest();
  auto* grid = w.Find<QTableWidget>("RecordsGrid");
  ASSERT_EQ(grid->rowCount(), 2);
  const int k = grid->columnCount();
  bool shown = false;
  // The callback runs while the dialog is open, so all checks and clicks happen before the
  // double-click returns.
  w.onDialog = [&](RecordingDialog& d) {
    shown = true;
    EXPECT_EQ(d.windowTitle(), "Name des Dialogfeldes");
    EXPECT_EQ(d.objectName(), "RecordingDialog");
    // The path boxes mirror grid columns counted from the right: k-4 for ini, k-3 for shortcut and
    // k-2 for pdf.
    EXPECT_EQ(d.PathBox(ExportFile::Ini)->text(), grid->item(1, k - 4)->text());
    EXPECT_EQ(d.PathBox(ExportFile::Pdf)->text(), grid->item(1, k - 2)->text());
    EXPECT_EQ(d.Form().RecordId(), grid->item(1, 0)->text().toStdString());
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(d.Button(DialogButton(i))->objectName().toStdString(), ControlName(DialogButton(i)));
    EXPECT_EQ(d.Button(DialogButton(3))->text(), "CreateLnkFile");
    d.PathBox(ExportFile::Ini)->setText(QString::fromStdString(w.app.cfg.linkFolder + "/edited.ini"));
    // Button 0 opens the edited ini path typed in above, and button 7 opens the pdf folder, which
    // gives the two entries in ui.opened.
    d.Button(DialogButton(0))->click();
    d.Button(DialogButton(7))->click();
    d.PathBox(ExportFile::Shortcut)->clear();
    // With the shortcut box cleared, button 3 creates the file again, refills the box with the
    // grid's path and reports it in one box.
    d.Button(DialogButton(3))->click();
    EXPECT_EQ(d.PathBox(ExportFile::Shortcut)->text(), grid->item(1, k - 3)->text());
  };
  grid->setCurrentCell(1, 0);
  emit grid->cellDoubleClicked(1, 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(w.ui.opened, (std::vector<std::string>{w.app.cfg.linkFolder + "/edited.ini", w.app.cfg.pdfFolder}));
  EXPECT_EQ(w.boxes, std::vector<std::string>{"File created: " + grid->item(1, k - 3)->text().toStdString()});
}

}  // namespace
}  // namespace orvana::test
