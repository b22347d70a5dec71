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
    form->Cycle().SetCountdownSeconds(1);
    form->Tick();
    form->Cycle().WaitForRequest();
    ASSERT_EQ(w.screen[C::RecordsGrid].rows.size(), 2u);
  }

  // Double-clicks the grid row and runs `act` on the open dialog.
  void OnRow(int row, const std::function<void(DialogForm&, FakeDialogScreen&)>& act) {
    w.screen[C::RecordsGrid].currentRow = row;
    const int before = w.screen.dialogsShown;
    w.screen.onDialog = act;
    form->OpenSelectedRecording();
    EXPECT_EQ(w.screen.dialogsShown, before + 1);
    EXPECT_EQ(form->OpenDialog(), nullptr);
  }
  std::string Cell(int row, const char* column) {
    const auto& grid = w.screen[C::RecordsGrid];
    for (size_t c = 0; c < grid.columns.size(); ++c)
      if (grid.columns[c] == column) return grid.rows.at(row).at(c);
    return {};
  }
};

TEST_F(DialogFormTest, FilledFromTheRowWithFolderTags) {
  OnRow(0, [&](DialogForm& d, FakeDialogScreen& s) {
    EXPECT_EQ(s.texts[C::RecordingDialog], "Name des Dialogfeldes");
    EXPECT_EQ(s.texts[C::IniPathBox], Cell(0, "inifile"));
    EXPECT_EQ(s.texts[C::ShortcutPathBox], Cell(0, "lnkfile"));
    EXPECT_EQ(s.texts[C::PdfPathBox], Cell(0, "pdffile"));
    EXPECT_EQ(s.texts[C::UserFieldsBox], Cell(0, "usrflds"));
    EXPECT_EQ(d.FolderOf(ExportFile::Ini), w.app.cfg.linkFolder);
    EXPECT_EQ(d.FolderOf(ExportFile::Shortcut), w.app.cfg.linkFolder);
    EXPECT_EQ(d.FolderOf(ExportFile::Pdf), w.app.cfg.pdfFolder);
    EXPECT_EQ(d.RecordId(), Cell(0, "id"));
  });
}

TEST_F(DialogFormTest, ButtonCaptionsFollowTheirIndexes) {
  const char* expected[8] = {"OpenFile",      "OpenFile",      "CreateIniFile", "CreateLnkFile",
                             "OpenDirectory", "OpenDirectory", "OpenFile",      "OpenDirectory"};
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(ControlCaption(DialogButton(i)), expected[i]) << i;
  EXPECT_STREQ(ControlName(DialogButton(7)), "OpenPdfFolderButton");
}

TEST_F(DialogFormTest, OpenButtonsHandFilesAndFoldersToTheShell) {
  OnRow(0, [&](DialogForm& d, FakeDialogScreen& s) {
    for (int i : {0, 1, 6, 4, 5, 7, 8, -1}) d.Press(DialogButton(i));
    s.texts[C::IniPathBox] = "";
    d.OpenIniFile();  // empty box: nothing
    s.texts[C::PdfPathBox] = "/edited/by/hand.pdf";
    d.OpenPdf();  // the box as the user left it
  });
  const std::vector<std::string> expected = {Cell(0, "inifile"),      Cell(0, "lnkfile"), Cell(0, "pdffile"),
                                             w.app.cfg.linkFolder, w.app.cfg.linkFolder,
                                             w.app.cfg.pdfFolder,  "/edited/by/hand.pdf"};
  EXPECT_EQ(w.screen.opened, expected);
}

TEST_F(DialogFormTest, RecreatedIniKeepsQuotesAndApostrophes) {
  const std::string ini = Cell(0, "inifile");
  ASSERT_FALSE(ini.empty());
  std::filesystem::remove(ini);
  OnRow(0, [&](DialogForm& d, FakeDialogScreen& s) {
    s.texts[C::IniPathBox] = "stale";
    d.WriteIniFileAgain();
    EXPECT_EQ(s.texts[C::IniPathBox], ini);
  });
  EXPECT_EQ(w.screen.boxes, std::vector<std::string>{"File created: " + ini});
  EXPECT_NE(ReadFile(ini).find("Value=" + notes + "\r\n"), std::string::npos) << ReadFile(ini);
}

TEST_F(DialogFormTest, RecreatedShortcutReplacesThePathBox) {
  OnRow(1, [&](DialogForm& d, FakeDialogScreen& s) {
    s.texts[C::ShortcutPathBox] = "";
    d.WriteShortcutAgain();
    EXPECT_EQ(s.texts[C::ShortcutPathBox], Cell(1, "lnkfile"));
  });
  ASSERT_EQ(w.screen.boxes.size(), 1u);
  EXPECT_EQ(w.screen.boxes[0], "File created: " + Cell(1, "lnkfile"));
}

TEST_F(DialogFormTest, WithoutStoredJsonNothingIsCreated) {
  OnRow(0, [&](DialogForm& d, FakeDialogScreen& s) {
    d.Fill("a.ini", "a.lnk", "a.pdf", "", "", "", "9999");  // no JSON text for this id
    d.WriteShortcutAgain();
    EXPECT_EQ(s.texts[C::ShortcutPathBox], "a.lnk");
    d.Fill("a.ini", "a.lnk", "a.pdf", "", "", "", "not a number");
    d.WriteIniFileAgain();
    EXPECT_EQ(s.texts[C::IniPathBox], "a.ini");
    d.Fill("a.ini", "a.lnk", "a.pdf", "", "", "", "");
    d.WriteIniFileAgain();
  });
  EXPECT_EQ(w.screen.boxes, (std::vector<std::string>{"Could not create lnk file!", "Could not create ini file!",
                                                      "Could not create ini file!"}));
}

TEST_F(DialogFormTest, DoubleClickWithoutARowStillShowsAnEmptyDialog) {
  OnRow(-1, [&](DialogForm& d, FakeDialogScreen& s) {
    EXPECT_EQ(s.texts[C::IniPathBox], "");
    EXPECT_EQ(d.RecordId(), "");
    EXPECT_EQ(d.FolderOf(ExportFile::Pdf), w.app.cfg.pdfFolder);
  });
}

}  // namespace
}  // namespace orvana::test
