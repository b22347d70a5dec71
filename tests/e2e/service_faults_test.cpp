// The service misbehaves in every way it can; the program keeps running,
// says what failed, writes nothing outside its folders, exports what it can
// and recovers once the service is well again.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "formats/log_text.h"

namespace orvana::e2e {
namespace {

using standin::Fault;
using standin::FaultSpec;
using standin::Route;

class ServiceFaults : public ::testing::Test {
 protected:
  ServiceFaults() : world(WorldOptions{.recordings = 6, .seed = 5, .interval = 1}) {}
  void SetUp() override {
    ASSERT_EQ(world.Configure(), "");
    before = world.AllFiles();
  }

  // One program run through `requests` automatic requests; it must end by
  // itself, cleanly, and leave nothing half-written or out of place.
  void RunAndExpectCleanEnd(int requests) {
    ASSERT_EQ(world.RunRequests(requests, 90s), 0) << test::ReadFile(world.OutputFile());
    EXPECT_EQ(LogMessages(world.LogFile()).back(), "################################################end");
    for (const auto& f : world.AllFiles()) EXPECT_EQ(f.find(".~"), std::string::npos) << f;
    EXPECT_EQ(world.StrayFiles(before), std::vector<std::string>{});
  }

  void ExpectAllExported() {
    EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 6);
    EXPECT_EQ(CountRows(world.DbFile(), "tjson"), 6);
    for (const auto& r : world.server.Recordings()) {
      const std::string id = standin::BaseIdOf(r);
      EXPECT_EQ(test::ReadFile(world.PdfFolder() / (id + ".pdf")), world.server.PdfBytes(id)) << id;
      EXPECT_TRUE(fs::exists(world.LinkFolder() / (id + ".ini"))) << id;
    }
  }

  World world;
  std::set<std::string> before;
};

struct TickerCase {
  const char* name;
  FaultSpec fault;
  const char* logged;  // a log line that says what failed
};

TEST_F(ServiceFaults, BadTickerAnswersAreReportedAndTheNextRequestRecovers) {
  const TickerCase cases[] = {
      {"status 500", {.kind = Fault::Status, .status = 500}, "Failure in getting Ticker, request Status <> 200: "},
      {"status 404", {.kind = Fault::Status, .status = 404}, "Failure in getting Ticker, request Status <> 200: "},
      {"garbage", {.kind = Fault::Garbage}, "Request (automatic) failure, no data received: "},
      {"empty body", {.kind = Fault::Empty}, "Request (automatic) failure, no data received: "},
      {"100 MB answer", {.kind = Fault::Huge, .bytes = 100u << 20},
       "Failure in getting Ticker, next to sending request: "},
      {"100 MB answer without a length", {.kind = Fault::Huge, .bytes = 100u << 20, .chunked = true},
       "Failure in getting Ticker, next to sending request: "},
      {"dropped", {.kind = Fault::Drop}, "Failure in getting Ticker, next to sending request: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t logFrom = LogMessages(world.LogFile()).size();
    world.server.SetFault(Route::Any, c.fault);
    RunAndExpectCleanEnd(1);
    world.server.ClearFaults();
    const auto log = LogMessages(world.LogFile());
    EXPECT_GE(FindLog(log, c.logged, logFrom), 0);
    EXPECT_GE(FindLog(log, "Request (automatic) failure", logFrom), 0);
    EXPECT_EQ(FindLog(log, "Downloaded PDF from Server: ", logFrom), -1);
    EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 0);
  }
  RunAndExpectCleanEnd(1);
  ExpectAllExported();
}

TEST_F(ServiceFaults, ServiceDownIsReportedAndItsReturnIsPickedUp) {
  world.server.Stop();
  RunAndExpectCleanEnd(2);
  const auto log = LogMessages(world.LogFile());
  EXPECT_EQ(CountLog(log, "Failure in getting Ticker, next to sending request: "), 2);
  EXPECT_EQ(CountLog(log, "Request (automatic) failure, no data received: "), 2);
  for (const auto& m : log) EXPECT_EQ(m.find("api_key"), std::string::npos) << m;

  ASSERT_TRUE(world.server.Start());
  ASSERT_EQ(world.Configure(), "");  // the restarted stand-in has a new port
  RunAndExpectCleanEnd(1);
  ExpectAllExported();
}

struct PdfCase {
  const char* name;
  FaultSpec fault;
  const char* logged;
};

TEST_F(ServiceFaults, BrokenPdfDownloadsLeaveNoPartialFileAndAreRetried) {
  const PdfCase cases[] = {
      {"status 500", {.kind = Fault::Status, .status = 500, .times = 1}, "Failure in GetPDF, request Status <> 200: "},
      {"status 404", {.kind = Fault::Status, .status = 404, .times = 1}, "Failure in GetPDF, request Status <> 200: "},
      {"dropped in the middle", {.kind = Fault::Drop, .times = 1}, "Failure in GetPDF, next to sending request: "},
      {"a page that is not a PDF", {.kind = Fault::Garbage, .times = 1},
       "Failure in GetPDF, the answer is not a PDF: status 200, content type "},
      {"an empty body", {.kind = Fault::Empty, .times = 1},
       "Failure in GetPDF, the answer is not a PDF: status 200, content type "},
      {"a gzip body not asked for", {.kind = Fault::GzipUnasked, .times = 1},
       "Failure in GetPDF, the answer is not a PDF: status 200, content type application/pdf, begins with: \\x1F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t logFrom = LogMessages(world.LogFile()).size();
    const long rowsBefore = CountRows(world.DbFile(), "trecords");
    world.server.SetFault(Route::Pdf, c.fault);
    RunAndExpectCleanEnd(1);
    world.server.ClearFaults();
    const auto log = LogMessages(world.LogFile());
    const long failed = FindLog(log, "Error in downloading PDF-File: ", logFrom);
    ASSERT_GE(failed, 0);
    EXPECT_GE(FindLog(log, c.logged, logFrom), 0);
    const std::string pdfName = log[static_cast<std::size_t>(failed)].substr(31);
    // Nothing under the final name, no INI file, no row for it.
    EXPECT_FALSE(fs::exists(world.PdfFolder() / pdfName)) << pdfName;
    EXPECT_FALSE(fs::exists(world.LinkFolder() / (pdfName.substr(0, pdfName.size() - 4) + ".ini"))) << pdfName;
    EXPECT_EQ(CountRows(world.DbFile(), "trecords") - rowsBefore, 5 - rowsBefore);
    // The others of the same answer went through; the next run fetches it.
    RunAndExpectCleanEnd(1);
    EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 6);
    ExpectAllExported();
    // Start over for the next case.
    world.server.ClearRequests();
    fs::remove(world.DbFile());
    for (const auto& f : FilesIn(world.PdfFolder())) fs::remove(world.PdfFolder() / f);
    for (const auto& f : FilesIn(world.LinkFolder())) fs::remove(world.LinkFolder() / f);
  }
}

// Beside the fixed lines, one line says what HTTP said; an answer that
// begins with a byte order mark is read like any other.
TEST_F(ServiceFaults, WhatHttpSaidIsLoggedAndABomIsSkipped) {
  struct Case {
    const char* name;
    FaultSpec fault;
    std::vector<std::string> lines;  // from the first failure line on; empty: nothing fails
  };
  const std::string weekUrl = world.server.TickerWeekUrl();
  const Case cases[] = {
      {"503 with an empty body",
       {.kind = Fault::Status, .status = 503, .noBody = true, .retryAfter = "120"},
       {"Failure in getting Ticker, request Status <> 200: ", "Corresponding URL: " + weekUrl,
        "HTTP answer to Ticker: 503 Service Unavailable, Retry-After: 120, content type none",
        "Request (automatic) failure, no data received: "}},
      {"301 with a Location",
       {.kind = Fault::Status, .status = 301, .body = "<html>Moved</html>",
        .location = "https://portal.example/webservice/api/v1/recordings/ticker/week?api_key=demo-api-key",
        .contentType = "text/html"},
       {"Failure in getting Ticker, request Status <> 200: <html>Moved</html>", "Corresponding URL: " + weekUrl,
        "HTTP answer to Ticker: 301 Moved Permanently, redirect not followed, Location: "
        "https://portal.example/webservice/api/v1/recordings/ticker/week, content type text/html",
        "Request (automatic) failure, no data received: <html>Moved</html>"}},
      {"an answer with a byte order mark", {.kind = Fault::Bom, .times = 1}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t logFrom = LogMessages(world.LogFile()).size();
    world.server.SetFault(Route::Ticker, c.fault);
    world.server.SetFault(Route::TickerWeek, c.fault);
    RunAndExpectCleanEnd(1);
    world.server.ClearFaults();
    const auto log = LogMessages(world.LogFile());
    const long first = FindLog(log, "Failure in getting Ticker", logFrom);
    if (c.lines.empty()) {
      EXPECT_EQ(first, -1);
      EXPECT_EQ(FindLog(log, "HTTP answer to", logFrom), -1);
      EXPECT_EQ(FindLog(log, "Request (automatic) failure", logFrom), -1);
      continue;
    }
    ASSERT_GE(first, 0);
    const std::vector<std::string> got(log.begin() + first, log.begin() + std::min(log.size(), first + c.lines.size()));
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 0);
  }
  ExpectAllExported();
}

// A password with an umlaut: sent as UTF-8; a service that compares
// ISO-8859-1 bytes gets a second try in that form. Nothing of either reaches the log.
TEST_F(ServiceFaults, APasswordWithAnUmlautLogsInWhateverTheServiceExpects) {
  const std::string password = "M\xC3\xBCller-24";
  for (const auto encoding : {standin::LoginEncoding::Utf8, standin::LoginEncoding::Latin1}) {
    SCOPED_TRACE(encoding == standin::LoginEncoding::Utf8 ? "UTF-8" : "ISO-8859-1");
    fs::remove(world.DbFile());
    for (const auto& f : FilesIn(world.PdfFolder())) fs::remove(world.PdfFolder() / f);
    for (const auto& f : FilesIn(world.LinkFolder())) fs::remove(world.LinkFolder() / f);
    world.server.ClearRequests();
    world.server.SetCredentials(standin::kDefaultUser, password, standin::kDefaultApiKey);
    world.server.SetLoginEncoding(encoding);
    world.options.password = password;
    ASSERT_EQ(world.Configure(), "");
    RunAndExpectCleanEnd(1);
    ExpectAllExported();
    const auto log = LogMessages(world.LogFile());
    EXPECT_EQ(FindLog(log, "Failure in"), -1);
    EXPECT_EQ(FindLog(log, "Request (automatic) failure"), -1);
    const std::string utf8 = "Basic " + standin::Base64("demo:" + password);
    const std::string latin1 = "Basic " + standin::Base64("demo:M\xFCller-24");
    std::size_t utf8Sent = 0, latin1Sent = 0;
    for (const auto& r : world.server.Requests())
      for (const auto& [name, value] : r.headers)
        if (name == "Authorization") {
          utf8Sent += value == utf8;
          latin1Sent += value == latin1;
        }
    // One ticker and six PDFs; with the older convention each is tried twice.
    EXPECT_EQ(utf8Sent, 7u);
    EXPECT_EQ(latin1Sent, encoding == standin::LoginEncoding::Latin1 ? 7u : 0u);
    const std::string text = test::ReadFile(world.LogFile());
    EXPECT_EQ(text.find("M\xC3\xBCller"), std::string::npos);
    EXPECT_EQ(text.find("M\xFCller"), std::string::npos);
  }
}

TEST_F(ServiceFaults, APdfThatStallsIsGivenUpAfterTheStallTimeOut) {
  // The transport gives up on a transfer that moves nothing for 30 s.
  world.server.SetFault(Route::Pdf, {.kind = Fault::Stall, .delayMs = 60000, .times = 1});
  RunAndExpectCleanEnd(1);
  world.server.ClearFaults();
  const auto log = LogMessages(world.LogFile());
  EXPECT_EQ(CountLog(log, "Failure in GetPDF, next to sending request: "), 1);
  EXPECT_EQ(CountLog(log, "Error in downloading PDF-File: "), 1);
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 5);
  RunAndExpectCleanEnd(1);
  ExpectAllExported();
}

TEST_F(ServiceFaults, HostileNamesFromTheServiceNeverDecideAPath) {
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"../../escaped", "Thermo 1"},
      {"..", "Thermo 1"},
      {"sub/dir", "Thermo 1"},
      {"ctl\x01name", "Thermo 1"},
      {"tab\tname", "Thermo 1"},
      {"4711-ok", "Thermo/../../x"},  // a device name is part of the shortcut's name
      {"4712-ok", "Zeile\r\nzwei"},
  };
  int torso = 900001;
  std::vector<std::string> recs;
  for (const auto& [base, device] : hostile) recs.push_back(MakeRecording(torso++, base, device));
  for (const auto& r : world.server.Recordings()) recs.push_back(r);
  world.server.ClearRecordings();
  for (const auto& r : recs) world.server.AddRecording(r);

  RunAndExpectCleanEnd(1);
  const auto log = LogMessages(world.LogFile());
  for (std::size_t i = 0; i < 5; ++i)
    // Every entry is one line: a control character in a name is escaped.
    EXPECT_GE(FindLog(log, "Error in downloading PDF-File: " + EscapeControlCharacters(hostile[i].first) + ".pdf"), 0)
        << i;
  EXPECT_GE(FindLog(log, "Error in creating new Lnk-File: 4711-ok.pdf"), 0);
  EXPECT_GE(FindLog(log, "Error in creating new Lnk-File: 4712-ok.pdf"), 0);
  // The two with a sound base id are stored (without a shortcut); the
  // refused ones are not, and the generated ones all are.
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 8);
  EXPECT_EQ(QueryDb(world.DbFile(), "SELECT lnkfile FROM trecords WHERE baseid = '4711-ok'").at(0).at("lnkfile"), "");
  // Only the expected files: 8 PDFs, 8 INI files, 6 shortcuts.
  EXPECT_EQ(FilesIn(world.PdfFolder(), ".pdf").size(), 8u);
  EXPECT_EQ(FilesIn(world.LinkFolder(), ".ini").size(), 8u);
  EXPECT_EQ(FilesIn(world.LinkFolder(), ".lnk").size(), 6u);
  EXPECT_EQ(FilesIn(world.PdfFolder()).size(), 8u);
  EXPECT_EQ(FilesIn(world.LinkFolder()).size(), 14u);
}

}  // namespace
}  // namespace orvana::e2e
