/*
 * Tests the record dialog that opens from the main form's grid. It checks that the dialog is
 * filled from the chosen row, that its open buttons pass the shell only paths inside the
 * configured PDF and link folders with the right extension, and that the ini and shortcut files
 * can be written again from the stored JSON. The fixture loads a form over two recordings and runs
 * one request so the grid holds both rows. OnRow then selects a row and opens the dialog, running
 * each test's checks while the dialog is shown. Results are read back from the fake screen's
 * opened paths, message boxes and texts, and from the log; one test calls CheckFileToOpen and
 * CheckFolderToOpen directly.
 */
#include <sqlite3.h>

#include <filesystem>

#include "form_fixture.h"
#include "forms/open_rule.h"

namespace orvana::test {
namespace {

using C = ControlId;

// A form whose store holds recordings fetched from the stand-in service.
class DialogFormTest : public ::testing::Test {
 protected:
  FormWorld w;
  MainForm* form = nullptr;
  // The notes text with its outer quotes and backslash escapes removed;
  // RecreatedIniKeepsQuotesAndApostrophes expects exactly this after "Value=" in the rewritten
  // ini.
  const std::string notes = R"(it's O'Neill's "best" load)";

  void SetUp() override {
    auto recs = Recordings(2);
    // The stored notes carry surrounding double quotes, escaped inner quotes and apostrophes, so
    // writing the ini must decode them and not cut the text at a quote.
    recs[1] = WithNotes(recs[1], R"("it's O'Neill's \"best\" load")");
    for (const auto& r : recs) w.server.AddRecording(r);
    form = &w.Load();
    // A one-second countdown and a single Tick start the request at once, and WaitForRequest
    // blocks until it ends, so the grid is filled before the row count is asserted.
    form->Cycle().SetCountdownSeconds(1);
    form->Tick();
    form->Cycle().WaitForRequest();
    // Every test indexes rows 0 or 1, so SetUp stops the test here if the fetch brought fewer
    // rows.
    ASSERT_EQ(w.screen[C::RecordsGrid].rows.size(), 2u);
  }

  // Double-clicks the grid row and runs `act` on the open dialog.
  void OnRow(int row, const std::function<void(DialogForm&, FakeDialogScreen&)>& act) {
    w.screen[C::RecordsGrid].currentRow = row;
    const int before = w.screen.dialogsShown;
    // The fake screen calls onDialog while the dialog is shown, so checks inside act see the live
    // dialog; code after OnRow sees only what the dialog left behind.
    w.screen.onDialog = act;
    form->OpenSelectedRecording();
    EXPECT_EQ(w.screen.dialogsShown, before + 1);
    // Once the dialog closes, the form no longer holds it.
    EXPECT_EQ(form->OpenDialog(), nullptr);
  }
  // Looks the column up by its header name; an unknown column gives an empty string, while a row
  // out of range throws from at().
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
    // The ini and the shortcut share the link folder, and the PDF has its own folder.
    EXPECT_EQ(d.FolderOf(ExportFile::Ini), w.app.cfg.linkFolder);
    EXPECT_EQ(d.FolderOf(ExportFile::Shortcut), w.app.cfg.linkFolder);
    EXPECT_EQ(d.FolderOf(ExportFile::Pdf), w.app.cfg.pdfFolder);
    EXPECT_EQ(d.RecordId(), Cell(0, "id"));
  });
}

TEST_F(DialogFormTest, ButtonCaptionsFollowTheirIndexes) {
  const char* expected[8] = {"OpenFile",      "OpenFile",      "CreateIniFile", "CreateLnkFile",
                             "OpenDirectory", "OpenDirectory", "OpenFile",      "OpenDirectory"};
  // The streamed index names the failing button.
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(ControlCaption(DialogButton(i)), expected[i]) << i;
  EXPECT_STREQ(ControlName(DialogButton(7)), "OpenPdfFolderButton");
}

TEST_F(DialogFormTest, OpenButtonsHandFilesAndFoldersToTheShell) {
  const std::string edited = w.app.cfg.pdfFolder + "/sub/Edited.PDF";
  OnRow(0, [&](DialogForm& d, FakeDialogScreen& s) {
    // Indexes 0, 1 and 6 open the ini, shortcut and PDF, and 4, 5 and 7 open the link, link and
    // PDF folders, in that order; 8 and -1 add nothing to what is opened.
    for (int i : {0, 1, 6, 4, 5, 7, 8, -1}) d.Press(DialogButton(i));
    s.texts[C::IniPathBox] = "";
    d.OpenIniFile();  // empty box: nothing
    s.texts[C::PdfPathBox] = edited;
    d.OpenPdf();  // the box as the user left it
  });
  const std::vector<std::string> expected = {Cell(0, "inifile"),      Cell(0, "lnkfile"), Cell(0, "pdffile"),
                                             w.app.cfg.linkFolder, w.app.cfg.linkFolder,
                                             w.app.cfg.pdfFolder,  edited};
  // Seven entries: the six from the presses, then the edited PDF box. The emptied ini box adds
  // none.
  EXPECT_EQ(w.screen.opened, expected);
  // The empty ini box is skipped without a message box, and no path here is refused.
  EXPECT_TRUE(w.screen.boxes.empty());
}

// What the shell may be given: a file the program writes (inside the
// configured folder, with its extension) or that folder. The Windows rules
// are checked here too, on the text alone.
TEST(OpenRule, OnlyFilesAndFoldersInsideTheConfiguredFolder) {
  using V = OpenVerdict;
  const PathStyle win = PathStyle::Windows, posix = PathStyle::Posix;
  struct Case {
    PathStyle style;
    const char* path;
    const char* folder;
    V file;    // as the .pdf of that folder
    V folderV; // as a folder to open
  };
  // Each row gives the verdict as a .pdf file and as a folder. Doubled slashes and "." segments
  // are accepted, but a ".." segment is refused even when it would resolve back inside the folder.
  // The folder itself is refused as a file but allowed as a folder. POSIX compares
  // case-sensitively, Windows does not, and an empty folder allows nothing.
  const Case cases[] = {
      {posix, "/r/Orvana/PDF/a.pdf", "/r/Orvana/PDF", V::Allowed, V::Allowed},
      {posix, "/r/Orvana/PDF//./sub/a.pdf", "/r/Orvana/PDF/", V::Allowed, V::Allowed},
      {posix, "/r/Orvana/PDF", "/r/Orvana/PDF", V::OutsideFolder, V::Allowed},
      {posix, "/r/Orvana/PDF/a.exe", "/r/Orvana/PDF", V::WrongExtension, V::Allowed},
      {posix, "/r/Orvana/PDF/.pdf", "/r/Orvana/PDF", V::WrongExtension, V::Allowed},
      {posix, "/r/Orvana/PDF/../../../bin/sh.pdf", "/r/Orvana/PDF", V::OutsideFolder, V::OutsideFolder},
      {posix, "/r/Orvana/PDF/x/../a.pdf", "/r/Orvana/PDF", V::OutsideFolder, V::OutsideFolder},
      {posix, "/r/Orvana/PDFX/a.pdf", "/r/Orvana/PDF", V::OutsideFolder, V::OutsideFolder},
      {posix, "/R/Orvana/PDF/a.pdf", "/r/Orvana/PDF", V::OutsideFolder, V::OutsideFolder},
      {posix, "/usr/bin/xterm", "/r/Orvana/PDF", V::OutsideFolder, V::OutsideFolder},
      {posix, "r/Orvana/PDF/a.pdf", "r/Orvana/PDF", V::OutsideFolder, V::OutsideFolder},
      {posix, "/r/Orvana/PDF/a\n.pdf", "/r/Orvana/PDF", V::OutsideFolder, V::OutsideFolder},
      {posix, "/r/Orvana/PDF/a.pdf", "", V::OutsideFolder, V::OutsideFolder},
      {win, "C:\\Praxis\\Orvana\\PDF\\a.pdf", "C:\\Praxis\\Orvana\\PDF", V::Allowed, V::Allowed},
      {win, "c:/praxis/ORVANA/pdf/Sub/A.Pdf", "C:\\Praxis\\Orvana\\PDF\\", V::Allowed, V::Allowed},
      {win, "\\\\?\\C:\\Praxis\\Orvana\\PDF\\a.pdf", "C:\\Praxis\\Orvana\\PDF", V::Allowed, V::Allowed},
      {win, "C:\\Praxis\\Orvana\\PDF\\..\\..\\..\\Windows\\a.pdf", "C:\\Praxis\\Orvana\\PDF",
       V::OutsideFolder, V::OutsideFolder},
      {win, "D:\\Praxis\\Orvana\\PDF\\a.pdf", "C:\\Praxis\\Orvana\\PDF", V::OutsideFolder,
       V::OutsideFolder},
      {win, "C:Praxis\\Orvana\\PDF\\a.pdf", "C:\\Praxis\\Orvana\\PDF", V::OutsideFolder, V::OutsideFolder},
      {win, "\\Praxis\\Orvana\\PDF\\a.pdf", "C:\\Praxis\\Orvana\\PDF", V::OutsideFolder, V::OutsideFolder},
      {win, "\\\\evil\\share\\Orvana\\PDF\\a.pdf", "\\\\server\\share\\Orvana\\PDF",
       V::OutsideFolder, V::OutsideFolder},
      {win, "\\\\SERVER\\Share\\Orvana\\PDF\\a.pdf", "\\\\server\\share\\Orvana\\PDF", V::Allowed,
       V::Allowed},
      {win, "\\\\?\\UNC\\server\\share\\Orvana\\PDF\\a.pdf", "\\\\server\\share\\Orvana\\PDF",
       V::Allowed, V::Allowed},
      {win, "\\\\.\\C:\\Praxis\\Orvana\\PDF\\a.pdf", "C:\\Praxis\\Orvana\\PDF", V::OutsideFolder,
       V::OutsideFolder},
      {win, "C:\\Praxis\\Orvana\\PDF\\a.exe", "C:\\Praxis\\Orvana\\PDF", V::WrongExtension, V::Allowed},
      // A stream of a program, a name Windows would shorten to a program.
      {win, "C:\\Praxis\\Orvana\\PDF\\a.exe:b.pdf", "C:\\Praxis\\Orvana\\PDF", V::OutsideFolder,
       V::OutsideFolder},
      {win, "C:\\Praxis\\Orvana\\PDF\\a.pdf.", "C:\\Praxis\\Orvana\\PDF", V::OutsideFolder,
       V::OutsideFolder},
      {win, "C:\\Praxis\\Orvana\\PDF\\a\tb.pdf", "C:\\Praxis\\Orvana\\PDF", V::OutsideFolder,
       V::OutsideFolder},
  };
  for (const Case& c : cases) {
    // Many rows share the same verdicts, so the streamed path and folder identify the failing
    // case.
    EXPECT_EQ(CheckFileToOpen(c.path, c.folder, ".pdf", c.style), c.file) << c.path << " in " << c.folder;
    EXPECT_EQ(CheckFolderToOpen(c.path, c.folder, c.style), c.folderV) << c.path << " in " << c.folder;
  }
}

// Paths typed into the boxes or kept in a row: only the program's own files
// are opened; each refusal is a German box and an English log line.
TEST_F(DialogFormTest, PathsOutsideTheConfiguredFoldersAreNotOpened) {
  const std::string& pdf = w.app.cfg.pdfFolder;
  const std::string& link = w.app.cfg.linkFolder;
  struct Case {
    ControlId box;
    std::string path;
    bool opens;
    std::string why;  // the start of the box's text
  };
  // Every refusal box is a reason prefix followed by the path exactly as it was typed.
  const std::string outside = "Der Pfad liegt nicht im eingestellten Ordner und wird nicht geöffnet: ";
  const std::vector<Case> cases = {
      {C::PdfPathBox, pdf + "/a.pdf", true, ""},
      {C::IniPathBox, link + "/a.ini", true, ""},
      {C::ShortcutPathBox, link + "/a.lnk", true, ""},
      {C::PdfPathBox, pdf + "/../../../../bin/sh", false, outside},
      {C::PdfPathBox, pdf + "/../x.pdf", false, outside},
      {C::PdfPathBox, link + "/a.pdf", false, outside},
      {C::IniPathBox, pdf + "/a.ini", false, outside},
      {C::PdfPathBox, "/usr/bin/xterm", false, outside},
      {C::PdfPathBox, "a.pdf", false, outside},
      {C::PdfPathBox, pdf + "/a.sh", false, "Die Datei hat nicht die Endung .pdf und wird nicht geöffnet: "},
      {C::ShortcutPathBox, link + "/a.ini", false, "Die Datei hat nicht die Endung .lnk und wird nicht geöffnet: "},
  };
  // Counts the refusal prefix in the whole log so far, so each case compares its count against the
  // count taken before it.
  auto refusals = [&] {
    const std::string log = w.Log();
    int n = 0;
    for (auto at = log.find("Dialog: not opened, "); at != std::string::npos; at = log.find("Dialog: not opened, ", at + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    // The screen keeps opened paths and boxes across dialogs, so each case starts from empty
    // lists.
    w.screen.opened.clear();
    w.screen.boxes.clear();
    const int before = refusals();
    OnRow(0, [&](DialogForm& d, FakeDialogScreen& s) {
      s.texts[c.box] = c.path;
      // Presses the open button that reads the box this case filled.
      d.Press(c.box == C::PdfPathBox ? C::OpenPdfButton : c.box == C::IniPathBox ? C::OpenIniFileButton
                                                                                   : C::OpenShortcutButton);
    });
    if (c.opens) {
      EXPECT_EQ(w.screen.opened, std::vector<std::string>{c.path});
      EXPECT_TRUE(w.screen.boxes.empty()) << c.path;
      EXPECT_EQ(refusals(), before) << c.path;
    } else {
      EXPECT_TRUE(w.screen.opened.empty()) << c.path;
      // Exactly one box per refusal. For example, pdf + "/a.sh" gives the .pdf extension message
      // followed by that path.
      EXPECT_EQ(w.screen.boxes, std::vector<std::string>{c.why + c.path});
      EXPECT_EQ(refusals(), before + 1) << c.path;
      // The log line ends in ": " and the refused path.
      EXPECT_TRUE(w.LogHas(": " + c.path)) << c.path;
    }
  }
  // The folder buttons open the configured folders, and nothing else.
  w.screen.opened.clear();
  w.screen.boxes.clear();
  OnRow(0, [&](DialogForm& d, FakeDialogScreen&) {
    // The fifth and sixth arguments set the folders the folder buttons open: "/etc" for the link
    // side and the PDF folder's parent. Both are refused against the configured folders.
    d.Fill("", "", "", "", "/etc", pdf + "/..", "1");
    d.OpenIniFolder();
    d.OpenPdfFolder();
  });
  EXPECT_TRUE(w.screen.opened.empty());
  // The boxes follow the call order: link folder first, then PDF folder.
  EXPECT_EQ(w.screen.boxes, (std::vector<std::string>{outside + "/etc", outside + pdf + "/.."}));
  EXPECT_TRUE(w.LogHas("Dialog: not opened, the path is not inside the configured folder " + link + ": /etc"));
}

// A row someone else wrote into the shared database names a program: the
// dialog shows it but does not open it.
TEST_F(DialogFormTest, APlantedRowIsNotOpened) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(w.app.cfg.databaseFile.c_str(), &db), SQLITE_OK);
  // The form may hold the database open, so the UPDATE waits up to five seconds for a lock rather
  // than failing at once.
  sqlite3_busy_timeout(db, 5000);
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE trecords SET pdffile = '/usr/bin/xterm', inifile = '/etc/passwd.ini', "
                         "lnkfile = '/tmp/evil.lnk';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Reloads the page so the grid shows the rewritten paths, which the dialog then copies.
  form->ShowRecordsPage(1);
  ASSERT_EQ(Cell(0, "pdffile"), "/usr/bin/xterm");
  w.screen.boxes.clear();
  OnRow(0, [&](DialogForm& d, FakeDialogScreen&) {
    d.OpenPdf();
    d.OpenIniFile();
    d.OpenShortcut();
  });
  EXPECT_TRUE(w.screen.opened.empty());
  // One refusal per open call, the PDF's first.
  ASSERT_EQ(w.screen.boxes.size(), 3u);
  EXPECT_NE(w.screen.boxes[0].find("/usr/bin/xterm"), std::string::npos);
  EXPECT_TRUE(w.LogHas("the path is not inside the configured folder " + w.app.cfg.pdfFolder + ": /usr/bin/xterm"));
}

TEST_F(DialogFormTest, RecreatedIniKeepsQuotesAndApostrophes) {
  const std::string ini = Cell(0, "inifile");
  ASSERT_FALSE(ini.empty());
  // Deleting the ini first shows that the file found afterwards was written by the dialog.
  std::filesystem::remove(ini);
  OnRow(0, [&](DialogForm& d, FakeDialogScreen& s) {
    // A stale box text must be replaced by the path actually written.
    s.texts[C::IniPathBox] = "stale";
    d.WriteIniFileAgain();
    EXPECT_EQ(s.texts[C::IniPathBox], ini);
  });
  EXPECT_EQ(w.screen.boxes, std::vector<std::string>{"File created: " + ini});
  // The Value line ends in CRLF and carries the notes decoded.
  EXPECT_NE(ReadFile(ini).find("Value=" + notes + "\r\n"), std::string::npos) << ReadFile(ini);
}

TEST_F(DialogFormTest, RecreatedShortcutReplacesThePathBox) {
  OnRow(1, [&](DialogForm& d, FakeDialogScreen& s) {
    s.texts[C::ShortcutPathBox] = "";
    d.WriteShortcutAgain();
    // The box takes the row's lnkfile path, even though it was emptied before the write.
    EXPECT_EQ(s.texts[C::ShortcutPathBox], Cell(1, "lnkfile"));
  });
  ASSERT_EQ(w.screen.boxes.size(), 1u);
  EXPECT_EQ(w.screen.boxes[0], "File created: " + Cell(1, "lnkfile"));
}

TEST_F(DialogFormTest, WithoutStoredJsonNothingIsCreated) {
  OnRow(0, [&](DialogForm& d, FakeDialogScreen& s) {
    // Each Fill gives an id that cannot be resolved: one with no stored JSON, one that is not a
    // number, and one that is empty. Each write fails with a box and leaves the path boxes as
    // filled.
    d.Fill("a.ini", "a.lnk", "a.pdf", "", "", "", "9999");  // no JSON text for this id
    d.WriteShortcutAgain();
    EXPECT_EQ(s.texts[C::ShortcutPathBox], "a.lnk");
    d.Fill("a.ini", "a.lnk", "a.pdf", "", "", "", "not a number");
    d.WriteIniFileAgain();
    EXPECT_EQ(s.texts[C::IniPathBox], "a.ini");
    d.Fill("a.ini", "a.lnk", "a.pdf", "", "", "", "");
    d.WriteIniFileAgain();
  });
  // One box per failed write, in call order.
  EXPECT_EQ(w.screen.boxes, (std::vector<std::string>{"Could not create lnk file!", "Could not create ini file!",
                                                      "Could not create ini file!"}));
}

TEST_F(DialogFormTest, DoubleClickWithoutARowStillShowsAnEmptyDialog) {
  // Row -1 means no row is selected. The dialog still opens, with empty texts and id, but takes
  // its folders from the configuration.
  OnRow(-1, [&](DialogForm& d, FakeDialogScreen& s) {
    EXPECT_EQ(s.texts[C::IniPathBox], "");
    EXPECT_EQ(d.RecordId(), "");
    EXPECT_EQ(d.FolderOf(ExportFile::Pdf), w.app.cfg.pdfFolder);
  });
}

}  // namespace
}  // namespace orvana::test
