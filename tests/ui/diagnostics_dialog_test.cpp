#include <filesystem>

#include "ui_fixture.h"

namespace orvana::test {
namespace {

// A window whose store holds recordings fetched from the stand-in service.
class DiagnosticsDialogTest : public ::testing::Test {
 protected:
  WindowWorld w;
  frmMain* win = nullptr;
  const std::string notes = R"(it's O'Neill's "best" load)";

  void SetUp() override {
    auto recs = Recordings(2);
    recs[1] = WithNotes(recs[1], R"("it's O'Neill's \"best\" load")");
    for (const auto& r : recs) w.server.AddRecording(r);
    win = &w.Load();
    win->Cycle().RequestCountdown = 1;
    win->Timer1_Timer();
    ASSERT_EQ(w.Find<QTableWidget>("fgView")->rowCount(), 2);
  }

  // Double-clicks the grid row and runs `act` on the open dialog.
  void OnRow(int row, const std::function<void(Dialog&)>& act) {
    auto* grid = w.Find<QTableWidget>("fgView");
    grid->setCurrentCell(row, 0);
    bool shown = false;
    w.onDialog = [&](Dialog& d) {
      shown = true;
      act(d);
    };
    win->fgView_DblClick();
    EXPECT_TRUE(shown);
  }
  QString Cell(int row, const char* column) {
    auto* grid = w.Find<QTableWidget>("fgView");
    for (int c = 0; c < grid->columnCount(); ++c)
      if (grid->horizontalHeaderItem(c)->text() == column) return grid->item(row, c)->text();
    return {};
  }
};

TEST_F(DiagnosticsDialogTest, FilledFromTheRowWithFolderTags) {
  OnRow(0, [&](Dialog& d) {
    EXPECT_EQ(d.windowTitle(), "Name des Dialogfeldes");
    EXPECT_EQ(d.PathBox(0)->text(), Cell(0, "inifile"));
    EXPECT_EQ(d.PathBox(1)->text(), Cell(0, "lnkfile"));
    EXPECT_EQ(d.PathBox(2)->text(), Cell(0, "pdffile"));
    EXPECT_EQ(d.PathTag(0).toStdString(), w.app.cfg.strLinkFolder);
    EXPECT_EQ(d.PathTag(1).toStdString(), w.app.cfg.strLinkFolder);
    EXPECT_EQ(d.PathTag(2).toStdString(), w.app.cfg.strPdfFolder);
    EXPECT_EQ(d.RecordTag(), Cell(0, "id"));
    EXPECT_EQ(d.Button(2)->text(), "CreateIniFile");
    EXPECT_EQ(d.Button(3)->text(), "CreateLnkFile");
    EXPECT_EQ(d.Button(7)->text(), "OpenDirectory");
  });
}

TEST_F(DiagnosticsDialogTest, OpenButtonsHandFilesAndFoldersToTheShell) {
  OnRow(0, [&](Dialog& d) {
    for (int i : {0, 1, 6, 4, 5, 7, 8, -1}) d.cmdOpen_Click(i);
    d.PathBox(0)->clear();
    d.cmdOpen_Click(0);  // empty box: nothing
  });
  const std::vector<std::string> expected = {
      Cell(0, "inifile").toStdString(), Cell(0, "lnkfile").toStdString(), Cell(0, "pdffile").toStdString(),
      w.app.cfg.strLinkFolder,          w.app.cfg.strLinkFolder,          w.app.cfg.strPdfFolder};
  EXPECT_EQ(w.ui.opened, expected);
}

TEST_F(DiagnosticsDialogTest, RecreatedIniKeepsQuotesAndApostrophes) {
  const std::string ini = Cell(0, "inifile").toStdString();
  ASSERT_FALSE(ini.empty());
  std::filesystem::remove(ini);
  OnRow(0, [&](Dialog& d) {
    d.PathBox(0)->setText("stale");
    d.Button(2)->click();
    EXPECT_EQ(d.PathBox(0)->text().toStdString(), ini);
  });
  EXPECT_EQ(w.boxes, std::vector<std::string>{"File created: " + ini});
  EXPECT_NE(ReadFile(ini).find("Value=" + notes + "\r\n"), std::string::npos) << ReadFile(ini);
}

TEST_F(DiagnosticsDialogTest, RecreatedShortcutReplacesThePathBox) {
  OnRow(1, [&](Dialog& d) {
    d.Button(3)->click();
    EXPECT_EQ(d.PathBox(1)->text(), Cell(1, "lnkfile"));
  });
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0], "File created: " + Cell(1, "lnkfile").toStdString());
}

TEST_F(DiagnosticsDialogTest, WithoutStoredJsonNothingIsCreated) {
  OnRow(0, [&](Dialog& d) {
    d.Fill("a.ini", "a.lnk", "a.pdf", "", "", "", "9999");  // no JSON text for this id
    d.Button(3)->click();
    EXPECT_EQ(d.PathBox(1)->text(), "a.lnk");
    d.Fill("a.ini", "a.lnk", "a.pdf", "", "", "", "not a number");
    d.Button(2)->click();
    EXPECT_EQ(d.PathBox(0)->text(), "a.ini");
  });
  EXPECT_EQ(w.boxes, (std::vector<std::string>{"Could not create lnk file!", "Could not create ini file!"}));
}

}  // namespace
}  // namespace orvana::test
