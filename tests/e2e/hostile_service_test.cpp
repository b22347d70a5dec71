// A slow, broken or hostile service, and an unlucky workstation: the program
// never hangs on a transfer, closes promptly whatever runs, keeps its log
// small and free of secrets, and exports every recording exactly once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "e2e_support.h"

namespace orvana::e2e {
namespace {

using standin::Fault;
using standin::Route;
using Clock = std::chrono::steady_clock;

long PdfRequests(const World& world) {
  long n = 0;
  for (const auto& r : world.server.Requests()) n += r.path.rfind("/webservice/download/pdf/", 0) == 0;
  return n;
}

long long MillisSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

void ExpectClosedCleanly(const World& world) {
  const auto log = LogMessages(world.LogFile());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "OrvanaIF Application closed manually");
  EXPECT_EQ(log.back(), "################################################end");
}

// Every stored row names files that are complete.
void ExpectStoredRowsComplete(const World& world) {
  for (const auto& row : QueryDb(world.DbFile(), "SELECT baseid, pdffile, inifile FROM trecords")) {
    EXPECT_EQ(test::ReadFile(row.at("pdffile")), world.server.PdfBytes(row.at("baseid"))) << row.at("baseid");
    if (world.options.writeIni) {
      EXPECT_TRUE(fs::exists(row.at("inifile"))) << row.at("baseid");
    }
  }
}

TEST(ClosingDuringARequest, SigtermWhileAPdfTricklesEndsTheProgramAtOnce) {
  World world(WorldOptions{.recordings = 6, .seed = 7, .interval = 1});
  ASSERT_EQ(world.Configure(), "");
  // A large announced length, then a byte a second: never a stall, never done.
  // Every PDF trickles, so the recording in hand is one of them however many
  // transfers run at once.
  world.server.SetFault(Route::Pdf, {.kind = Fault::Trickle, .delayMs = 1000, .times = -1});
  Process p;
  ASSERT_TRUE(world.StartProgram(p));
  ASSERT_TRUE(WaitFor([&] { return PdfRequests(world) >= 1; }, 60s));
  std::this_thread::sleep_for(1500ms);  // well inside the trickle
  ASSERT_TRUE(p.Running());
  const auto asked = Clock::now();
  p.Signal(SIGTERM);
  ASSERT_EQ(p.Wait(30s), 0) << test::ReadFile(world.OutputFile());
  std::printf("SIGTERM to exit during a trickled PDF: %lld ms\n", MillisSince(asked));

  ExpectClosedCleanly(world);
  const auto log = LogMessages(world.LogFile());
  EXPECT_GE(FindLog(log, "Failure in GetPDF, next to sending request: The transfer was stopped because the program "
                         "is closing"),
            0);
  EXPECT_GE(FindLog(log, "Export stopped, the program is closing; recordings not yet looked at: 5"), 0);
  // The recording in hand left nothing: no file, no partial download, no row.
  EXPECT_EQ(FilesIn(world.PdfFolder()), std::vector<std::string>{});
  EXPECT_EQ(FilesIn(world.LinkFolder()), std::vector<std::string>{});
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 0);

  // The next start exports what was left.
  world.server.ClearFaults();
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 6);
  ExpectStoredRowsComplete(world);
}

TEST(ClosingDuringARequest, SigtermDuringALongExportStopsAfterTheRecordingInHand) {
  constexpr int kRecordings = 3000;
  World world(WorldOptions{.recordings = kRecordings, .days = 7, .seed = 4, .interval = 1, .writeLnk = false});
  ASSERT_EQ(world.Configure(), "");
  Process p;
  ASSERT_TRUE(world.StartProgram(p));
  ASSERT_TRUE(WaitFor([&] { return PdfRequests(world) >= 20; }, 120s));
  const auto asked = Clock::now();
  p.Signal(SIGTERM);
  ASSERT_EQ(p.Wait(30s), 0) << test::ReadFile(world.OutputFile());
  std::printf("SIGTERM to exit during an export of %d recordings: %lld ms\n", kRecordings, MillisSince(asked));

  ExpectClosedCleanly(world);
  EXPECT_GE(FindLog(LogMessages(world.LogFile()), "Export stopped, the program is closing; "), 0);
  const long stored = CountRows(world.DbFile(), "trecords");
  EXPECT_GT(stored, 0);
  EXPECT_LT(stored, kRecordings);
  // Every PDF under its final name belongs to a stored row: the recording in
  // hand was finished or left no trace.
  EXPECT_EQ(static_cast<long>(FilesIn(world.PdfFolder(), ".pdf").size()), stored);
  ExpectStoredRowsComplete(world);

  ASSERT_EQ(world.RunRequests(1, 280s), 0) << test::ReadFile(world.OutputFile());
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), kRecordings);
  EXPECT_EQ(QueryDb(world.DbFile(), "SELECT COUNT(DISTINCT torsoid) AS n FROM trecords").at(0).at("n"),
            std::to_string(kRecordings));
}

TEST(ClosingDuringARequest, SigtermWhileIdleEndsTheProgram) {
  World world(WorldOptions{.recordings = 1, .seed = 2, .interval = 60});
  ASSERT_EQ(world.Configure(), "");
  Process p;
  ASSERT_TRUE(world.StartProgram(p));
  ASSERT_TRUE(WaitFor([&] { return FindLog(LogMessages(world.LogFile()), "OrvanaIF Starting Gui-Element") >= 0; },
                      30s));
  std::this_thread::sleep_for(1s);
  const auto asked = Clock::now();
  p.Signal(SIGTERM);
  ASSERT_EQ(p.Wait(30s), 0) << test::ReadFile(world.OutputFile());
  std::printf("SIGTERM to exit while idle: %lld ms\n", MillisSince(asked));
  ExpectClosedCleanly(world);
}

// A recording as the service sends it, with torso id and notes as given (raw JSON).
std::string RecordingWith(const std::string& torsoJson, const std::string& baseId, const std::string& notesJson) {
  std::string r = MakeRecording(1, baseId);
  r.replace(r.find("\"torso_id\":1,"), 13, "\"torso_id\":" + torsoJson + ",");
  r.replace(r.find("\"notes\":null"), 12, "\"notes\":" + notesJson);
  return r;
}

// One megabyte of elements that are no recording, hostile torso ids and
// notes that try to add a section: the good recordings go through, the log
// says what was skipped in one line each, and no answer can forge an entry.
TEST(HostileAnswers, JunkFractionsAndInjectionsAreSkippedOrDefusedInFewLogLines) {
  World world(WorldOptions{.recordings = 0, .interval = 1});
  ASSERT_EQ(world.Configure(), "");
  std::string data = "[" + RecordingWith("7.5", "5001", "null") + "," + RecordingWith("\"8.5\"", "5002", "null");
  data += "," + RecordingWith("9", "5003", "\"ok\\r\\n[Files]\\r\\nPdf=C:\\\\evil.pdf\"");
  data += "," + RecordingWith("\" 10 \"", "5004", "null") + "," + RecordingWith("1.1e1", "5005", "null");
  const std::size_t junkFrom = data.size();
  while (data.size() - junkFrom < (1u << 20)) data += ",0,null,\"x\",[],{}";
  data += "," + MakeRecording(12, "5006") + "]";
  const std::string answer = "{\"result\":{\"state\":200,\"msg\":\"OK\",\"data\":" + data + "}}";
  for (Route r : {Route::Ticker, Route::TickerWeek}) world.server.SetRawAnswer(r, answer);

  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  const auto logBytes = fs::file_size(world.LogFile());
  std::printf("log bytes for a one-megabyte junk answer (whole run): %ju\n", static_cast<uintmax_t>(logBytes));
  EXPECT_LT(logBytes, 20000u);
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());

  const auto log = LogMessages(world.LogFile());
  // Each answer's padding (empty objects included) in one line.
  EXPECT_EQ(CountLog(log, "Elements of the answer that are no recording, skipped: "), 2);
  const std::string prefix = "Error, Failure when writing ini-File or db-data, Filename: ";
  EXPECT_EQ(CountLog(log, prefix + "5001.pdf, torso id is not a whole number: 7.5"), 2);
  EXPECT_EQ(CountLog(log, prefix + "5002.pdf, torso id is not a whole number: 8.5"), 2);
  // The whole ids once each, the fractions never.
  EXPECT_EQ(PdfRequests(world), 4);
  EXPECT_EQ(QueryDb(world.DbFile(), "SELECT group_concat(torsoid, ',') AS t FROM (SELECT torsoid FROM trecords "
                                    "ORDER BY id)")
                .at(0)
                .at("t"),
            "9,10,11,12");
  // The notes stay on their one line: one [Files] section, one Pdf= key.
  const std::string ini = test::ReadFile(world.LinkFolder() / "5003.ini");
  EXPECT_EQ(ini.rfind("[Files]\r\nPdf=" + (world.PdfFolder() / "5003.pdf").string() + "\r\n", 0), 0u);
  EXPECT_EQ(ini.find("\n[Files]"), std::string::npos);
  EXPECT_EQ(ini.find("\nPdf=", ini.find("\nPdf=") + 1), std::string::npos);
}

TEST(HostileAnswers, ErrorPagesThatEchoTheRequestLeaveNoSecretAndForgeNoLine) {
  World world(WorldOptions{.recordings = 2, .seed = 3, .interval = 1});
  ASSERT_EQ(world.Configure(), "");
  const std::string basic = standin::Base64(std::string(standin::kDefaultUser) + ":" + standin::kDefaultPassword);
  const std::string echo = "<html>GET /x?api_key=" + std::string(standin::kDefaultApiKey) +
                           "\r\nAuthorization: Basic " + basic + "\r\n2020-11-18 07:05:09: forged entry\r\n" +
                           std::string(100000, 'p') + "</html>";
  world.server.SetFault(Route::Any, {.kind = Fault::Status, .status = 401, .body = echo, .times = 1});
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  world.server.SetFault(Route::Pdf, {.kind = Fault::Status, .status = 404, .body = echo, .times = 1});
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());

  const std::string text = test::ReadFile(world.LogFile());
  EXPECT_EQ(text.find(standin::kDefaultApiKey), std::string::npos);
  EXPECT_EQ(text.find(basic), std::string::npos);
  const auto log = LogMessages(world.LogFile());
  for (const auto& m : log) EXPECT_NE(m, "forged entry");
  for (const char* prefix : {"Failure in getting Ticker, request Status <> 200: ", "Failure in GetPDF, request Status <> 200: ",
                             "Request (automatic) failure, no data received: "}) {
    const long at = FindLog(log, prefix);
    ASSERT_GE(at, 0) << prefix;
    const std::string& line = log[static_cast<std::size_t>(at)];
    EXPECT_NE(line.find("api_key=***\\r\\nAuthorization: Basic ***\\r\\n"), std::string::npos) << line;
    EXPECT_LT(line.size(), 2200u) << prefix;
    EXPECT_NE(line.find(" bytes in all)"), std::string::npos) << prefix;
  }
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 1);  // the other PDF waits for the next request
}

TEST(UnluckyWorkstation, DamagedDatabaseIsMovedAsideAndEachRecordingExportedOnceMore) {
  World world(WorldOptions{.recordings = 4, .seed = 6, .interval = 1});
  ASSERT_EQ(world.Configure(), "");
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  ASSERT_EQ(CountRows(world.DbFile(), "trecords"), 4);
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(world.DbFile().string() + suffix);
  test::WriteFile(world.DbFile(), std::string(8192, '\x5A'));

  const long before = PdfRequests(world);
  const std::size_t logFrom = LogMessages(world.LogFile()).size();
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  const auto log = LogMessages(world.LogFile());
  const long moved = FindLog(log, "DB-File damaged (", logFrom);
  ASSERT_GE(moved, 0);
  EXPECT_NE(log[static_cast<std::size_t>(moved)].find("), moved aside to: " + (world.DataFolder() / "data_damaged_").string()),
            std::string::npos);
  EXPECT_GE(FindLog(log, "DB-File created from the template: " + world.DbFile().string(), logFrom), 0);
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 4);
  // The PDFs stand whole in the folder: taken as they are, not fetched again.
  EXPECT_EQ(PdfRequests(world) - before, 0);
  long reused = 0;
  for (std::size_t i = logFrom; i < log.size(); ++i)
    reused += log[i].rfind("PDF already in place and whole, not fetched again: ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(reused, 4);
  std::size_t aside = 0;
  for (const auto& f : FilesIn(world.DataFolder()))
    aside += f.rfind("data_damaged_", 0) == 0 && f.size() > 3 && f.compare(f.size() - 3, 3, ".db") == 0;
  EXPECT_EQ(aside, 1u);

  // Once: the next request exports nothing again.
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  EXPECT_EQ(PdfRequests(world) - before, 0);
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 4);
}

TEST(UnluckyWorkstation, AnUnwritableLinkFolderLeavesTheRecordingsForTheNextRequest) {
  World world(WorldOptions{.recordings = 3, .seed = 8, .interval = 1});
  ASSERT_EQ(world.Configure(), "");
  // A folder nobody, root included, can create files in: a share that
  // refuses every write.
  fs::remove_all(world.LinkFolder());
  fs::create_directory_symlink("/proc/self/fdinfo", world.LinkFolder());
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  const auto log = LogMessages(world.LogFile());
  EXPECT_EQ(CountLog(log, "Recording not stored, its files are written again with the next request: "), 3);
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 0);

  fs::remove(world.LinkFolder());
  fs::create_directory(world.LinkFolder());
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 3);
  for (const auto& row : QueryDb(world.DbFile(), "SELECT baseid, inifile, lnkfile FROM trecords")) {
    EXPECT_EQ(row.at("inifile"), (world.LinkFolder() / (row.at("baseid") + ".ini")).string());
    EXPECT_TRUE(fs::exists(row.at("lnkfile"))) << row.at("lnkfile");
  }
}

}  // namespace
}  // namespace orvana::e2e
