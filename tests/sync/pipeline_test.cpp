#include "sync/export_pipeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/core_api.h"
#include "export/export_fixture.h"
#include "formats/json.h"
#include "standin_server.h"
#include "store/record_store.h"
#include "support/watching_transport.h"

namespace orvana {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// What the pipeline shows.
class RecordingUi : public UiPort {
 public:
  void MessageBox(const std::string& text, MessageKind) override { messages.push_back(text); }
  void ShellOpen(const std::string&) override {}
  std::vector<std::string> messages;
};

struct Row {
  int torsoid = 0;
  std::string inifile, lnkfile, pdffile, usrflds;
};

// A recording as the service sends it.
std::string RecordingJson(const std::string& torsoid, const std::string& baseid, bool userFields = true) {
  std::string json = R"({"recording": {)";
  if (!torsoid.empty()) json += R"("torso_id": )" + torsoid + ", ";
  json += R"("program": "Vario TD", "outcome": "ok", "start": "2020-11-18 07:05:09",
      "end": "2020-11-18 08:10:00", "duration": 65, "base_id": )" + standin::JsonString(baseid) + R"(},
    "device": {"type": "Thermodesinfektor", "serial": "SN-42", "cycle": 1234, "name": "Thermo 1"},
    "release_data": {"process": "ok", "release": "yes", "user": "Anna", "timestamp": "2020-11-18 08:15:00",
      "notes": "n"})";
  if (userFields) json += R"(, "form_content": {"dialog_functions": [[{"lbl": "Temperatur", "val": 134}]]})";
  return json + "}";
}

std::string Recording(int torsoid, const std::string& baseid) {
  return RecordingJson(std::to_string(torsoid), baseid);
}

class PipelineTest : public test::ExportFixture {
 protected:
  void SetUp() override {
    app.ui = &ui;
    ASSERT_TRUE(server.Start()) << server.LastError();
    app.cfg.pdfDownloadUrl = server.DownloadUrl();
    app.cfg.userName = standin::kDefaultUser;
    app.cfg.password = standin::kDefaultPassword;
    app.cfg.apiKey = standin::kDefaultApiKey;
    app.cfg.timeZone = "60";
    app.cfg.iniEnabled = 1;
    app.cfg.shortcutEnabled = 1;
    const fs::path db = env.Root() / "data.db";
    fs::copy_file(TemplateDb(), db);
    app.cfg.databaseFile = db.string();
  }

  fs::path TemplateDb() const {
    const char* bin = std::getenv("ORVANA_BIN_DIR");
    return fs::path(bin ? bin : os->ProgramFolder()) / "empty.db";
  }

  // `waiting`: the recordings wait as their text, as those of a large answer do.
  void Run(const std::vector<std::string>& recordings, bool waiting = false) {
    std::string json = "[";
    for (const std::string& r : recordings) json += (json.size() > 1 ? "," : "") + r;
    json += "]";
    const JsonValue list = waiting ? ParseJsonKeepingText(std::make_shared<const std::string>(json)) : ParseJson(json);
    ASSERT_TRUE(list.IsCollection()) << ParserErrors();
    outcome = ExportRecordings(app, store, service, list.AsCollection());
  }

  std::string CountOf(const std::string& table) const {
    sqlite3* db = nullptr;
    sqlite3_open_v2(app.cfg.databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table + ";").c_str(), -1, &st, nullptr);
    std::string count = "<unreadable>";
    if (st && sqlite3_step(st) == SQLITE_ROW) count = std::to_string(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return count;
  }

  std::vector<Row> Rows() const {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(app.cfg.databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT torsoid, inifile, lnkfile, pdffile, usrflds FROM trecords ORDER BY id;", -1, &st,
                       nullptr);
    auto text = [&](int col) {
      const unsigned char* t = sqlite3_column_text(st, col);
      return t ? std::string(reinterpret_cast<const char*>(t)) : std::string("<null>");
    };
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      rows.push_back({sqlite3_column_int(st, 0), text(1), text(2), text(3), text(4)});
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
  }

  std::string JsonOfRow(int dbrefid) const {
    sqlite3* db = nullptr;
    sqlite3_open_v2(app.cfg.databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT json FROM tjson WHERE dbrefid = ?;", -1, &st, nullptr);
    sqlite3_bind_int(st, 1, dbrefid);
    std::string json;
    if (st && sqlite3_step(st) == SQLITE_ROW) json = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return json;
  }

  std::vector<std::string> PdfRequests() const {
    std::vector<std::string> paths;
    for (const auto& r : server.Requests()) paths.push_back(r.path);
    return paths;
  }

  void ForgetLog() { fs::remove(app.log.Path()); }

  std::string Pdf(const std::string& baseid) const { return (pdfDir / (baseid + ".pdf")).string(); }
  std::string Ini(const std::string& baseid) const { return (linkDir / (baseid + ".ini")).string(); }
  std::string Lnk(const std::string& baseid) const {
    return (linkDir / ("Thermo 1 - 1234 - 18.11.2020 070509 - 18.11.2020 081000 - " + baseid + " - " + baseid +
                       ".lnk"))
        .string();
  }

  RecordingUi ui;
  standin::StandinServer server;
  RequestOutcome outcome;  // of the last Run
  RecordStore store{app};
  std::shared_ptr<test::WatchingTransport> transport = std::make_shared<test::WatchingTransport>();
  ServiceClient service{app, transport};
};

TEST_F(PipelineTest, NewRecordingsGetPdfIniShortcutAndRowsInThatOrder) {
  // The order of the requests themselves is that of one transfer at a time;
  // ParallelDownloadTest shows that four at once leave the same files, rows and log.
  SaveSetting(app, "pdf_downloads_at_once", "1");
  Run({Recording(1001, "4711"), Recording(1002, "4712")});

  EXPECT_THAT(LogMessages(), ElementsAre("Downloaded PDF from Server: " + Pdf("4711"),
                                         "Created new Ini-File: " + Ini("4711"),
                                         "Created new Lnk-File: " + Lnk("4711"),
                                         "Downloaded PDF from Server: " + Pdf("4712"),
                                         "Created new Ini-File: " + Ini("4712"),
                                         "Created new Lnk-File: " + Lnk("4712")));
  EXPECT_THAT(PdfRequests(), ElementsAre("/webservice/download/pdf/4711", "/webservice/download/pdf/4712"));
  EXPECT_EQ(ReadFile(Pdf("4711")), server.PdfBytes("4711"));
  for (const char* id : {"4711", "4712"}) EXPECT_EQ(test::LnkInfoField(Lnk(id), "Local path"), Pdf(id));

  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].torsoid, 1001);
  EXPECT_EQ(rows[0].pdffile, Pdf("4711"));
  EXPECT_EQ(rows[0].inifile, Ini("4711"));
  EXPECT_EQ(rows[0].lnkfile, Lnk("4711"));
  EXPECT_EQ(rows[0].usrflds, "Temperatur,134;");
  const std::string json = JsonOfRow(1);
  EXPECT_THAT(json, AllOf(StartsWith(R"({"torsoid":1001,"type":"Thermodesinfektor",)"),
                          HasSubstr(R"("userfields":[[{"lbl":"Temperatur","val":134}]],"pdffile":)"),
                          HasSubstr(R"(,"inifile":)"), HasSubstr(R"(,"lnkfile":)")));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(store.WriteConnection(), nullptr);
}

// A large answer's recordings are parsed one by one as the export reaches
// them; nothing that comes out may differ from an answer parsed at once.
TEST_F(PipelineTest, RecordingsWaitingAsTextAreExportedLikeParsedOnes) {
  const std::vector<std::string> answer = {Recording(1001, "4711"), "5", RecordingJson("7.5", "4713"),
                                           RecordingJson("1002", "4712", false), Recording(1001, "4711")};
  Run(answer);
  const std::vector<std::string> parsedLog = LogMessages();
  const std::vector<std::string> parsedFiles = {JsonOfRow(1), JsonOfRow(2), ReadFile(Ini("4711")),
                                                ReadFile(Ini("4712")), ReadFile(Lnk("4712"))};
  const std::vector<Row> parsedRows = Rows();
  ASSERT_EQ(parsedRows.size(), 2u);

  for (const fs::path& dir : {pdfDir, linkDir}) {
    for (const auto& f : fs::directory_iterator(dir)) fs::remove(f.path());
  }
  fs::remove(app.cfg.databaseFile);
  fs::copy_file(TemplateDb(), app.cfg.databaseFile);
  ForgetLog();
  Run(answer, true);

  EXPECT_EQ(LogMessages(), parsedLog);
  const std::vector<std::string> waitingFiles = {JsonOfRow(1), JsonOfRow(2), ReadFile(Ini("4711")),
                                                 ReadFile(Ini("4712")), ReadFile(Lnk("4712"))};
  EXPECT_EQ(waitingFiles, parsedFiles);
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), parsedRows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].torsoid, parsedRows[k].torsoid);
    EXPECT_EQ(rows[k].usrflds, parsedRows[k].usrflds);
    EXPECT_EQ(rows[k].inifile, parsedRows[k].inifile);
  }
}

TEST_F(PipelineTest, AlreadyStoredRecordingIsSkippedWithoutALogLine) {
  Run({Recording(1001, "4711")});
  ForgetLog();
  server.ClearRequests();
  Run({Recording(1001, "4711")});
  EXPECT_THAT(LogMessages(), IsEmpty());
  EXPECT_THAT(PdfRequests(), IsEmpty());
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(PipelineTest, IniOnlyAndNeitherFileMode) {
  app.cfg.shortcutEnabled = 0;
  Run({Recording(1001, "4711")});
  EXPECT_THAT(LogMessages(),
              ElementsAre("Downloaded PDF from Server: " + Pdf("4711"), "Created new Ini-File: " + Ini("4711")));
  EXPECT_THAT(FileNames(linkDir), ElementsAre("4711.ini"));

  ForgetLog();
  app.cfg.iniEnabled = 0;
  app.cfg.shortcutEnabled = 2;  // only 1 switches a kind on
  Run({Recording(1002, "4712")});
  EXPECT_THAT(LogMessages(), ElementsAre("Downloaded PDF from Server: " + Pdf("4712")));
  EXPECT_THAT(FileNames(linkDir), ElementsAre("4711.ini"));

  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].inifile, Ini("4711"));
  EXPECT_EQ(rows[0].lnkfile, "");
  EXPECT_EQ(rows[1].inifile, "");
  EXPECT_EQ(rows[1].lnkfile, "");
  EXPECT_EQ(rows[1].pdffile, Pdf("4712"));
}

TEST_F(PipelineTest, FailedDownloadIsTriedAgainWithTheNextAnswer) {
  server.RemovePdf("4711");
  Run({Recording(1001, "4711")});
  EXPECT_THAT(LogMessages(), Contains("Error in downloading PDF-File: 4711.pdf"));
  EXPECT_THAT(LogMessages().back(), "Error in downloading PDF-File: 4711.pdf");
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(FileNames(linkDir).empty());
  EXPECT_TRUE(FileNames(pdfDir).empty());

  server.SetPdf("4711", "%PDF-1.4 again\n%%EOF\n");
  Run({Recording(1001, "4711")});
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(ReadFile(Pdf("4711")), "%PDF-1.4 again\n%%EOF\n");
  EXPECT_EQ(PdfRequests().size(), 2u);
}

TEST_F(PipelineTest, TorsoidZeroIsSkippedSilently) {
  Run({Recording(0, "4711")});
  EXPECT_THAT(LogMessages(), IsEmpty());
  EXPECT_THAT(PdfRequests(), IsEmpty());
  EXPECT_TRUE(Rows().empty());
}

TEST_F(PipelineTest, UnreadableTorsoidOrElementIsReportedAndTheLoopGoesOn) {
  app.cfg.iniEnabled = 0;
  app.cfg.shortcutEnabled = 0;
  Run({Recording(1001, "4711"), RecordingJson("", "4712"), RecordingJson(R"("")", "4713"),
       RecordingJson(R"("abc")", "4714"), RecordingJson("99999999999", "4715"), RecordingJson("null", "4716"),
       "42", Recording(1007, "4717"), RecordingJson(R"(" 1008 ")", "4718"), "null", R"("x")", "[]"});
  const std::string prefix = "Error, Failure when writing ini-File or db-data, Filename: ";
  EXPECT_THAT(LogMessages(),
              ElementsAre("Downloaded PDF from Server: " + Pdf("4711"), prefix + "4712.pdf, Type mismatch",
                          prefix + "4713.pdf, Type mismatch", prefix + "4714.pdf, Type mismatch",
                          StartsWith(prefix + "4715.pdf, "), prefix + "4716.pdf, Invalid use of Null",
                          "Downloaded PDF from Server: " + Pdf("4717"), "Downloaded PDF from Server: " + Pdf("4718"),
                          "Elements of the answer that are no recording, skipped: 4"));
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].torsoid, 1007);
  EXPECT_EQ(rows[2].torsoid, 1008);
}

// A fraction is no identity: rounded it would name another recording, kept
// as sent it would never be found again and be exported with every answer.
TEST_F(PipelineTest, TorsoidsThatAreNoWholeNumberAreRefusedAndWholeFormsStoredOnce) {
  app.cfg.iniEnabled = 0;
  app.cfg.shortcutEnabled = 0;
  const std::vector<std::string> answer = {RecordingJson("7.5", "4711"), RecordingJson(R"("8.5")", "4712"),
                                           RecordingJson("7.0", "4713"), RecordingJson(R"(" 8 ")", "4714"),
                                           RecordingJson(R"("9")", "4715"), RecordingJson("1.1e1", "4716")};
  Run(answer);
  Run(answer);
  const std::string prefix = "Error, Failure when writing ini-File or db-data, Filename: ";
  const std::vector<std::string> log = LogMessages();
  EXPECT_EQ(std::count(log.begin(), log.end(), prefix + "4711.pdf, torso id is not a whole number: 7.5"), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), prefix + "4712.pdf, torso id is not a whole number: 8.5"), 2);
  EXPECT_EQ(PdfRequests().size(), 4u) << "each whole form once, the fractions never";
  std::vector<int> stored;
  for (const Row& r : Rows()) stored.push_back(r.torsoid);
  EXPECT_THAT(stored, ElementsAre(7, 8, 9, 11));
}

// The window's closing path sets the flag once a download has come in; the
// recording in hand is finished, the rest waits for the next start. One PDF
// at a time, so nothing of the next ones has been asked for yet (several at
// once: ParallelDownloadTest).
TEST_F(PipelineTest, AClosePendingStopsTheExportAfterTheRecordingInHand) {
  SaveSetting(app, "pdf_downloads_at_once", "1");
  // The close arrives when the first PDF has come in.
  transport->afterTransfer = [this](const std::string& url) {
    if (url.find("/download/pdf/") != std::string::npos) app.closing.Request();
  };
  Run({Recording(1001, "4711"), Recording(1002, "4712"), Recording(1003, "4713")});
  EXPECT_THAT(LogMessages(), Contains("Export stopped, the program is closing; recordings not yet looked at: 2"));
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].torsoid, 1001);
  EXPECT_EQ(PdfRequests().size(), 1u);
}

TEST_F(PipelineTest, MissingPdfFolderIsTheOnlyEffect) {
  app.cfg.pdfFolder = (env.Root() / "no-such-folder").string();
  app.cfg.databaseFile = (env.Root() / "missing.db").string();
  Run({Recording(1001, "4711")});
  EXPECT_THAT(LogMessages(),
              ElementsAre("WriteIniAndDB not executed, missing or wrong Pdf-Path: " + app.cfg.pdfFolder));
  EXPECT_THAT(PdfRequests(), IsEmpty());
  EXPECT_TRUE(ui.messages.empty()) << "the database must not be opened";
  EXPECT_TRUE(FileNames(linkDir).empty());
}

TEST_F(PipelineTest, HostileBaseIdsAreNeitherRequestedNorWritten) {
  const std::vector<std::string> bad = {"", ".", "..", "../4711", "..\\4711", "a/b", "x:y", "a\tb", "a\x01b", "CON", "a?b"};
  std::vector<std::string> recordings;
  for (std::size_t i = 0; i < bad.size(); ++i) recordings.push_back(Recording(2000 + static_cast<int>(i), bad[i]));
  Run(recordings);
  // Each named in the log on its one line: control characters escaped.
  const std::vector<std::string> logged = {"",    ".",      "..",      "../4711", "..\\4711", "a/b",
                                           "x:y", "a\\tb", "a\\x1B", "CON",     "a?b"};
  std::vector<std::string> expected;
  for (const std::string& b : logged) expected.push_back("Error in downloading PDF-File: " + b + ".pdf");
  EXPECT_EQ(LogMessages(), expected);
  EXPECT_THAT(PdfRequests(), IsEmpty());
  EXPECT_TRUE(FileNames(pdfDir).empty());
  EXPECT_TRUE(FileNames(linkDir).empty());
  EXPECT_THAT(FileNames(env.Root() / "records" / "Orvana"), ElementsAre("PDF"));
  EXPECT_TRUE(Rows().empty());
}

TEST_F(PipelineTest, RecordingWithoutUserFieldsIsStoredLikeAnyOther) {
  Run({RecordingJson("1001", "4711", false)});
  EXPECT_THAT(LogMessages(), ElementsAre("Downloaded PDF from Server: " + Pdf("4711"),
                                         "Created new Ini-File: " + Ini("4711"),
                                         "Created new Lnk-File: " + Lnk("4711")));
  EXPECT_THAT(ReadFile(Ini("4711")), testing::EndsWith("[UserField_00001]\r\nName=Bemerkung\r\nValue=n\r\n"));
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].usrflds, "");
}

// A missing share: the files that are switched on cannot be written, so
// the row waits for the next answer, which writes them.
TEST_F(PipelineTest, MissingLinkFolderLeavesTheRecordingForTheNextAnswer) {
  const fs::path links = linkDir;
  app.cfg.linkFolder = (env.Root() / "no-links").string();
  Run({Recording(1001, "4711")});
  EXPECT_THAT(LogMessages(), ElementsAre("Downloaded PDF from Server: " + Pdf("4711"),
                                         "Link folder not reachable, recording left for the next request: " +
                                             app.cfg.linkFolder + ", 4711.pdf"));
  EXPECT_TRUE(Rows().empty());
  app.cfg.linkFolder = links.string();
  Run({Recording(1001, "4711")});
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].inifile, Ini("4711"));
  EXPECT_EQ(rows[0].lnkfile, Lnk("4711"));
}

// A name refused for safety stays refused: the row is stored with the empty
// path, so the recording is not fetched again with every answer.
TEST_F(PipelineTest, RefusedNameLeavesItsColumnEmptyAndTheRowIsStored) {
  std::string recording = Recording(1001, "4711");
  recording.replace(recording.find("Thermo 1"), 8, "Thermo/1");
  Run({recording});
  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "Downloaded PDF from Server: " + Pdf("4711"));
  EXPECT_EQ(log[1], "Created new Ini-File: " + Ini("4711"));
  EXPECT_THAT(log[2], StartsWith("Failure In WriteLnkFile: "));
  EXPECT_THAT(log[3], StartsWith("Corresponding data: {"));
  EXPECT_EQ(log[4], "Error in creating new Lnk-File: 4711.pdf");
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].inifile, Ini("4711"));
  EXPECT_EQ(rows[0].lnkfile, "");
  EXPECT_EQ(rows[0].pdffile, Pdf("4711"));
}

// A write the disk refused is tried again: no row until every file that is
// switched on exists. The PDF fetched whole for the first try is taken as it
// is, unless it was changed in the meantime.
TEST_F(PipelineTest, FailedWriteIsTriedAgainWithTheNextAnswer) {
  for (const bool pdfChanged : {false, true}) {
    SCOPED_TRACE(pdfChanged ? "PDF changed in between" : "PDF untouched");
    const std::string baseid = pdfChanged ? "4712" : "4711";
    const int torsoid = pdfChanged ? 1002 : 1001;
    ForgetLog();
    server.ClearRequests();
    fs::create_directories(linkDir / (baseid + ".ini") / "occupied");
    Run({Recording(torsoid, baseid)});
    const std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "Downloaded PDF from Server: " + Pdf(baseid));
    EXPECT_THAT(log[1], StartsWith("Failure when writing Ini-File to disk: "));
    EXPECT_EQ(log[2], "Error in creating new Ini-File: " + baseid + ".pdf");
    EXPECT_EQ(log[3], "Created new Lnk-File: " + Lnk(baseid));
    EXPECT_EQ(log[4], "Recording not stored, its files are written again with the next request: " + baseid + ".pdf");
    EXPECT_TRUE(fs::is_directory(linkDir / (baseid + ".ini")));

    fs::remove_all(linkDir / (baseid + ".ini"));
    if (pdfChanged) test::WriteFile(Pdf(baseid), "%PDF- another workstation's copy");
    ForgetLog();
    Run({Recording(torsoid, baseid)});
    EXPECT_EQ(LogMessages().at(0), (pdfChanged ? "Downloaded PDF from Server: " : "PDF already in place from an earlier try: ") + Pdf(baseid));
    EXPECT_EQ(PdfRequests().size(), pdfChanged ? 2u : 1u);
    EXPECT_EQ(ReadFile(Pdf(baseid)), server.PdfBytes(baseid));
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), pdfChanged ? 2u : 1u);
    EXPECT_EQ(rows.back().inifile, Ini(baseid));
    EXPECT_EQ(rows.back().lnkfile, Lnk(baseid));
    EXPECT_EQ(rows.back().pdffile, Pdf(baseid));
  }
}

// A PDF that stands whole under its name though this database has no row
// for it (an export stopped before its row: another workstation's that
// died, or this one's before a crash) is taken as it is. Anything else in
// its place is fetched again: cut short, empty, no PDF at all, or a name
// made to lead to another file.
TEST_F(PipelineTest, AWholePdfAlreadyInTheFolderIsTakenAndAnyOtherIsFetched) {
  app.cfg.shortcutEnabled = 0;
  const fs::path elsewhere = env.MakeDir("elsewhere");
  const struct {
    const char* what;
    std::function<void(const std::string& baseid)> plant;
    bool fetched;
  } cases[] = {
      {"whole", [&](const std::string& id) { test::WriteFile(Pdf(id), server.PdfBytes(id)); }, false},
      {"whole, a few bytes after the end marker",
       [&](const std::string& id) { test::WriteFile(Pdf(id), server.PdfBytes(id) + "\r\n\r\n"); }, false},
      {"cut short",
       [&](const std::string& id) {
         const std::string pdf = server.PdfBytes(id);
         test::WriteFile(Pdf(id), pdf.substr(0, pdf.size() - 8));
       },
       true},
      {"empty", [&](const std::string& id) { test::WriteFile(Pdf(id), ""); }, true},
      {"no PDF", [&](const std::string& id) { test::WriteFile(Pdf(id), "<html>gateway</html>\n%%EOF\n"); }, true},
      {"a symbolic link to a whole PDF",
       [&](const std::string& id) {
         test::WriteFile(elsewhere / (id + ".pdf"), server.PdfBytes(id));
         fs::create_symlink(elsewhere / (id + ".pdf"), Pdf(id));
       },
       true},
      {"a hard link to a whole PDF",
       [&](const std::string& id) {
         test::WriteFile(elsewhere / (id + ".pdf"), server.PdfBytes(id));
         fs::create_hard_link(elsewhere / (id + ".pdf"), Pdf(id));
       },
       true},
  };
  int torsoid = 2000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string baseid = std::to_string(++torsoid + 5000);
    // Every other case a PDF far larger than the kilobyte read at each end,
    // with an earlier end marker of an update in its middle, as PDFs that
    // were saved again carry.
    if (torsoid % 2 == 1) {
      const std::string pdf = server.PdfBytes(baseid);
      server.SetPdf(baseid, "%PDF-1.4\n" + std::string(40000, 'a') + "\n%%EOF\n" + std::string(40000, 'b') +
                                pdf.substr(pdf.find('\n')));
    }
    c.plant(baseid);
    ForgetLog();
    server.ClearRequests();
    Run({Recording(torsoid, baseid)});
    EXPECT_EQ(PdfRequests().size(), c.fetched ? 1u : 0u);
    EXPECT_EQ(LogMessages().at(0), (c.fetched ? "Downloaded PDF from Server: "
                                              : "PDF already in place and whole, not fetched again: ") +
                                       Pdf(baseid));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Pdf(baseid))));
    EXPECT_EQ(fs::hard_link_count(Pdf(baseid)), 1u);
    EXPECT_TRUE(ReadFile(Pdf(baseid)).starts_with(server.PdfBytes(baseid)));
    // What a link led to is left as it was.
    if (fs::exists(elsewhere / (baseid + ".pdf"))) {
      EXPECT_EQ(ReadFile(elsewhere / (baseid + ".pdf")), server.PdfBytes(baseid));
    }
    ASSERT_FALSE(Rows().empty());
    EXPECT_EQ(Rows().back().torsoid, torsoid);
    EXPECT_EQ(Rows().back().pdffile, Pdf(baseid));
    EXPECT_EQ(Rows().back().inifile, Ini(baseid));
  }
}

TEST_F(PipelineTest, UnavailableDatabaseStoresNothingAndSaysSo) {
  app.cfg.databaseFile = (env.Root() / "missing.db").string();
  app.cfg.iniEnabled = 0;
  app.cfg.shortcutEnabled = 0;
  Run({Recording(1001, "4711"), Recording(1002, "4712")});
  // Nothing is fetched or written that could not be told stored afterwards:
  // the recordings wait for the database, and the cause is in the log.
  EXPECT_TRUE(PdfRequests().empty());
  EXPECT_FALSE(fs::exists(Pdf("4711")));
  EXPECT_EQ(outcome.kind, StopKind::Database);
  EXPECT_NE(outcome.detail.find("the database cannot be opened: unable to open database file (14): No such file or directory"),
            std::string::npos) << outcome.detail;
  EXPECT_THAT(LogMessages(), ElementsAre("Database cannot be opened (OpenConnWriteAC): unable to open database file "
                                         "(14): No such file or directory, " + app.cfg.databaseFile));
  EXPECT_EQ(ui.messages.size(), 1u);
}

// SQLite itself refuses one step of storing a recording, as a locked or
// failing file would: the start of the transaction, or the JSON copy's insert.
int RefuseBegin(void*, int action, const char* what, const char*, const char*, const char*) {
  return action == SQLITE_TRANSACTION && what && std::string(what) == "BEGIN" ? SQLITE_DENY : SQLITE_OK;
}
int RefuseJsonInsert(void*, int action, const char* table, const char*, const char*, const char*) {
  return action == SQLITE_INSERT && table && std::string(table) == "tjson" ? SQLITE_DENY : SQLITE_OK;
}

// A row without its JSON copy could never be written out again, so neither
// is kept; the recording is a database stop and the next answer stores both.
TEST_F(PipelineTest, ARefusedStepOfTheStoreKeepsNeitherRowAndTheNextAnswerStoresBoth) {
  app.cfg.iniEnabled = 0;
  app.cfg.shortcutEnabled = 0;
  const struct {
    const char* fault;
    int (*refuse)(void*, int, const char*, const char*, const char*, const char*);
  } cases[] = {{"transaction start refused", RefuseBegin}, {"JSON insert refused", RefuseJsonInsert}};
  int torsoid = 1001;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string baseid = std::to_string(torsoid);
    ForgetLog();
    // The export keeps the connection it finds open, and closes it at its end.
    ASSERT_TRUE(store.OpenWriteConnection());
    sqlite3_set_authorizer(store.WriteConnection(), c.refuse, nullptr);
    Run({Recording(torsoid, baseid)});
    EXPECT_EQ(CountOf("trecords"), std::to_string(torsoid - 1001));
    EXPECT_EQ(CountOf("tjson"), std::to_string(torsoid - 1001));
    EXPECT_EQ(outcome.kind, StopKind::Database);
    EXPECT_EQ(outcome.stored, 0);
    EXPECT_EQ(outcome.heldBack, 1);
    EXPECT_THAT(LogMessages(), Contains("Error in writing record to db: " + baseid + ".pdf"));

    Run({Recording(torsoid, baseid)});
    EXPECT_EQ(outcome.kind, StopKind::None);
    EXPECT_EQ(outcome.stored, 1);
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(torsoid - 1000));
    EXPECT_EQ(rows.back().torsoid, torsoid);
    EXPECT_THAT(JsonOfRow(torsoid - 1000), HasSubstr("\"torsoid\":" + baseid));
    ++torsoid;
  }
  EXPECT_EQ(CountOf("tjson"), "2");
}

// ---- Several PDFs fetched at once

// Everything the export leaves behind that anyone can see: the files with
// their bytes, the rows with their JSON copies, the log without its times.
struct ExportResult {
  std::vector<std::string> pdfs, links, rows, log;
  bool operator==(const ExportResult&) const = default;
};

void PrintTo(const ExportResult& r, std::ostream* os) {
  for (const auto* part : {&r.pdfs, &r.links, &r.rows, &r.log}) {
    for (const std::string& line : *part) *os << "\n  " << line;
    *os << "\n  --";
  }
}

class ParallelDownloadTest : public PipelineTest {
 protected:
  void AtOnce(const std::string& value) { SaveSetting(app, "pdf_downloads_at_once", value); }

  // Files, database and log as before the first export.
  void StartAfresh() {
    for (const fs::path& dir : {pdfDir, linkDir})
      for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    fs::remove(app.cfg.databaseFile);
    fs::copy_file(TemplateDb(), app.cfg.databaseFile);
    ForgetLog();
    server.ClearRequests();
  }

  ExportResult Result() const {
    ExportResult r;
    for (const std::string& name : FileNames(pdfDir)) r.pdfs.push_back(name + " " + ReadFile(pdfDir / name));
    for (const std::string& name : FileNames(linkDir)) r.links.push_back(name + " " + ReadFile(linkDir / name));
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(app.cfg.databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT r.torsoid, r.inifile, r.lnkfile, r.pdffile, r.usrflds, j.json FROM trecords r "
                       "LEFT JOIN tjson j ON j.dbrefid = r.id ORDER BY r.id;",
                       -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int col = 0; col < 6; ++col) {
        const unsigned char* t = sqlite3_column_text(st, col);
        row += (t ? reinterpret_cast<const char*>(t) : "<null>") + std::string(" | ");
      }
      r.rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    r.log = LogMessages();
    return r;
  }

  // Staging files of downloads, INI files and shortcuts left in the folders.
  std::vector<std::string> StagingLeft() const {
    std::vector<std::string> left;
    for (const fs::path& dir : {pdfDir, linkDir})
      for (const std::string& name : FileNames(dir))
        if (name.find(".part") != std::string::npos || name.find(".~") != std::string::npos) left.push_back(name);
    return left;
  }
};

// The same answer exported one PDF at a time and four at once: the same
// files, rows, JSON copies and log, in the same order, whatever each
// recording brings (a missing PDF, a hostile base id, a torso id twice, a
// base id twice, a refused torso id, an element that is no recording).
TEST_F(ParallelDownloadTest, FourAtOnceLeaveExactlyWhatOneAtATimeLeaves) {
  server.RemovePdf("5004");
  server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Slow, .delayMs = 30});
  std::vector<std::string> answer;
  for (int i = 1; i <= 14; ++i) answer.push_back(Recording(2000 + i, std::to_string(5000 + i)));
  answer.insert(answer.begin() + 2, Recording(2100, "../5100"));
  answer.insert(answer.begin() + 5, Recording(2003, "5003"));  // the torso id again
  answer.insert(answer.begin() + 7, Recording(2101, "5006"));  // the base id again
  answer.insert(answer.begin() + 9, RecordingJson(R"("abc")", "5102"));
  answer.insert(answer.begin() + 10, "42");

  std::map<std::string, ExportResult> results;
  std::map<std::string, int> mostAtOnce;
  for (const std::string atOnce : {"1", "4"}) {
    StartAfresh();
    AtOnce(atOnce);
    Run(answer);
    results[atOnce] = Result();
    mostAtOnce[atOnce] = server.MostAnsweredAtOnce();
    EXPECT_THAT(StagingLeft(), IsEmpty()) << atOnce;
  }
  EXPECT_EQ(results["4"], results["1"]);
  EXPECT_THAT(results["1"].log, Contains("Error in downloading PDF-File: 5004.pdf"));
  EXPECT_EQ(results["1"].rows.size(), 14u);
  EXPECT_EQ(mostAtOnce["1"], 1) << "the setting 1 fetches one PDF after the other";
  EXPECT_GE(mostAtOnce["4"], 2);
  EXPECT_LE(mostAtOnce["4"], 4);
}

TEST_F(ParallelDownloadTest, APdfThatFailedAmongOthersIsStoredNowhereAndTriedAgainWithTheNextAnswer) {
  app.cfg.shortcutEnabled = 0;
  server.RemovePdf("6003");
  server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Slow, .delayMs = 20});
  std::vector<std::string> answer;
  for (int i = 1; i <= 6; ++i) answer.push_back(Recording(3000 + i, std::to_string(6000 + i)));
  Run(answer);
  const std::vector<std::string> log = LogMessages();
  const auto failed = std::find(log.begin(), log.end(), "Error in downloading PDF-File: 6003.pdf");
  ASSERT_NE(failed, log.end());
  // In its place: after the second recording's lines, before the fourth's.
  EXPECT_EQ(*(failed - 4), "Created new Ini-File: " + Ini("6002"));
  EXPECT_THAT(*(failed - 3), StartsWith("Failure in GetPDF, request Status <> 200: "));
  EXPECT_THAT(*(failed - 2), StartsWith("Corresponding URL: "));
  EXPECT_THAT(*(failed - 1), StartsWith("HTTP answer to GetPDF: 404 Not Found"));
  EXPECT_EQ(*(failed + 1), "Downloaded PDF from Server: " + Pdf("6004"));
  EXPECT_FALSE(fs::exists(Pdf("6003")));
  EXPECT_FALSE(fs::exists(Ini("6003")));
  EXPECT_EQ(Rows().size(), 5u);

  server.SetPdf("6003", "%PDF-1.4 again\n%%EOF\n");
  server.ClearRequests();
  Run(answer);
  EXPECT_EQ(PdfRequests().size(), 1u);
  EXPECT_EQ(ReadFile(Pdf("6003")), "%PDF-1.4 again\n%%EOF\n");
  std::vector<int> stored;
  for (const Row& r : Rows()) stored.push_back(r.torsoid);
  EXPECT_THAT(stored, ElementsAre(3001, 3002, 3004, 3005, 3006, 3003));
}

// Transfers that send one byte and then nothing: the close asked for while
// they wait stops every one of them, nothing new starts, their
// staging files go, and the log says what one transfer at a time says.
TEST_F(ParallelDownloadTest, ACloseStopsTheTransfersInFlightAndLeavesNoStagingFile) {
  server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Stall});
  std::vector<std::string> answer;
  for (int i = 1; i <= 6; ++i) answer.push_back(Recording(4000 + i, std::to_string(7000 + i)));
  transport->whileWaiting = [&](const std::string&) {
    if (server.Requests().size() >= 4) app.closing.Request();
  };
  Run(answer);
  EXPECT_EQ(server.Requests().size(), 4u);
  EXPECT_THAT(FileNames(pdfDir), IsEmpty());
  EXPECT_THAT(FileNames(linkDir), IsEmpty());
  EXPECT_TRUE(Rows().empty());
  EXPECT_THAT(LogMessages(),
              ElementsAre(std::string("Failure in GetPDF, next to sending request: ") + kClosingAbort,
                          StartsWith("Corresponding URL: "), "Error in downloading PDF-File: 7001.pdf",
                          "Export stopped, the program is closing; recordings not yet looked at: 5"));
}

}  // namespace
}  // namespace orvana
