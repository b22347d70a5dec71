#include <filesystem>

#include "form_fixture.h"

namespace orvana::test {
namespace {

using C = ControlId;

// A form whose store holds recordings fetched from the stand-in service.
class DialogFormTest : public ::testing::Test {
 protected:
  FormWorld w;
  MainForm* form = nullptr;
  const std::string notes = R"(it's O'Neill's "best" load)";

  void SetUp() override {
    auto recs = Recordings(2);
    recs[1] = WithNotes(recs[1], R"("it's O'Neill's \"best\" load")");
    for (const auto& r : recs) w.server.AddRecording(r);
    form = &w.Load();
    form->Cycle().RequestCountdown = 1;
    form->Timer1_Timer();
    ASSERT_EQ(w.screen[C::fgView].rows.size(), 2u);
  }

  // Double-clicks the grid row and runs `act` on the open dialog.
  void OnRow(int row, const std::function<void(DialogForm&, FakeDialogScreen&)>& act) {
    w.screen[C::fgView].currentRow = row;
    const int before = w.screen.dialogsShown;
    w.screen.onDialog = act;
    form->fgView_DblClick();
    EXPECT_EQ(w.screen.dialogsShown, before + 1);
    EXPECT_EQ(form->OpenDialog(), nullptr);
  }
  std::string Cell(int row, const char* column) {
    const auto& grid = w.screen[C::fgView];
    for (size_t c = 0; c < grid.columns.size(); ++c)
      if (grid.columns[c] == column) return grid.rows.at(row).at(c);
    return {};
  }
};

TEST_F(DialogFormTest, FilledFromTheRowWithFolderTags) {
  OnRow(0, [&](DialogForm& d, FakeDialogScreen& s) {
    EXPECT_EQ(s.texts[C::Dialog], "Name des Dialogfeldes");
    EXPECT_EQ(s.texts[C::txtfilepath_0], Cell(0, "inifile"));
    EXPECT_EQ(s.texts[C::txtfilepath_1], Cell(0, "lnkfile"));
    EXPECT_EQ(s.texts[C::txtfilepath_2], Cell(0, "pdffile"));
    EXPECT_EQ(s.texts[C::txtusrflds], Cell(0, "usrflds"));
    EXPECT_EQ(d.PathTag(0), w.app.cfg.strLinkFolder);
    EXPECT_EQ(d.PathTag(1), w.app.cfg.strLinkFolder);
    EXPECT_EQ(d.PathTag(2), w.app.cfg.strPdfFolder);
    EXPECT_EQ(d.RecordTag(), Cell(0, "id"));
  });
}

TEST_F(DialogFormTest, ButtonCaptionsFollowTheirIndexes) {
  const char* expected[8] = {"OpenFile",      "OpenFile",      "CreateIniFile", "CreateLnkFile",
                             "OpenDirectory", "OpenDirectory", "OpenFile",      "OpenDirectory"};
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(ControlCaption(cmdOpen(i)), expected[i]) << i;
  EXPECT_STREQ(ControlName(cmdOpen(7)), "cmdOpen_7");
}

TEST_F(DialogFormTest, OpenButtonsHandFilesAndFoldersToTheShell) {
  OnRow(0, [&](DialogForm& d, FakeDialogScreen& s) {
    for (int i : {0, 1, 6, 4, 5, 7, 8, -1}) d.cmdOpen_Click(i);
    s.texts[C::txtfilepath_0] = "";
    d.cmdOpen_Click(0);  // empty box: nothing
    s.texts[C::txtfilepath_2] = "/edited/by/hand.pdf";
    d.cmdOpen_Click(6);  // the box as the user left it
  });
  const std::vector<std::string> expected = {Cell(0, "inifile"),      Cell(0, "lnkfile"), Cell(0, "pdffile"),
                                             w.app.cfg.strLinkFolder, w.app.cfg.strLinkFolder,
                                             w.app.cfg.strPdfFolder,  "/edited/by/hand.pdf"};
  EXPECT_EQ(w.screen.opened, expected);
}

TEST_F(DialogFormTest, RecreatedIniKeepsQuotesAndApostrophes) {
  const std::string ini = Cell(0, "inifile");
  ASSERT_FALSE(ini.empty());
  std::filesystem::remove(ini);
  OnRow(0, [&](DialogForm& d, FakeDialogScreen& s) {
    s.texts[C::txtfilepath_0] = "stale";
    d.cmdOpen_Click(2);
    EXPECT_EQ(s.texts[C::txtfilepath_0], ini);
  });
  EXPECT_EQ(w.screen.boxes, std::vector<std::string>{"File created: " + ini});
  EXPECT_NE(ReadFile(ini).find("Value=" + notes + "\r\n"), std::string::npos) << ReadFile(ini);
}

TEST_F(DialogFormTest, RecreatedShortcutReplacesThePathBox) {
  OnRow(1, [&](DialogForm& d, FakeDialogScreen& s) {
    s.texts[C::txtfilepath_1] = "";
    d.cmdOpen_Click(3);
    EXPECT_EQ(s.texts[C::txtfilepath_1], Cell(1, "lnkfile"));
  });
  ASSERT_EQ(w.screen.boxes.size(), 1u);
  EXPECT_EQ(w.screen.boxes[0], "File created: " + Cell(1, "lnkfile"));
}

TEST_F(DialogFormTest, WithoutStoredJsonNothingIsCreated) {
  OnRow(0, [&](DialogForm& d, FakeDialogScreen& s) {
    d.Fill("a.ini", "a.lnk", "a.pdf", "", "", "", "9999");  // no JSON text for this id
    d.cmdOpen_Click(3);
    EXPECT_EQ(s.texts[C::txtfilepath_1], "a.lnk");
    d.Fill("a.ini", "a.lnk", "a.pdf", "", "", "", "not a number");
    d.cmdOpen_Click(2);
    EXPECT_EQ(s.texts[C::txtfilepath_0], "a.ini");
    d.Fill("a.ini", "a.lnk", "a.pdf", "", "", "", "");
    d.cmdOpen_Click(2);
  });
  EXPECT_EQ(w.screen.boxes, (std::vector<std::string>{"Could not create lnk file!", "Could not create ini file!",
                                                      "Could not create ini file!"}));
}

TEST_F(DialogFormTest, DoubleClickWithoutARowStillShowsAnEmptyDialog) {
  OnRow(-1, [&](DialogForm& d, FakeDialogScreen& s) {
    EXPECT_EQ(s.texts[C::txtfilepath_0], "");
    EXPECT_EQ(d.RecordTag(), "");
    EXPECT_EQ(d.PathTag(2), w.app.cfg.strPdfFolder);
  });
}

}  // namespace
}  // namespace orvana::test
