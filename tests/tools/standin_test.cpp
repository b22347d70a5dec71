// The stand-in service itself: what it hands out, whom it lets in, its faults
// and its request log.
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <set>

#include "formats/json.h"
#include "service/curl_transport.h"
#include "standin_server.h"

namespace orvana::standin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;

// Walks the keys through nested objects. It gives "<absent>" when a step is not an object or lacks
// the key, and "<null>" for JSON null, so missing, null and text values can be told apart.
std::string Text(const JsonValue& root, std::initializer_list<const char*> path) {
  JsonValue v = root;
  for (const char* key : path) {
    if (!v.IsDictionary() || !v.AsDictionary()->Exists(key)) return "<absent>";
    v = v.AsDictionary()->Item(key);
  }
  if (v.IsNull()) return "<null>";
  return v.ToText();
}

std::string ReadCa(const std::string& path) {
  std::ifstream in(path);
  // Reads the whole file, or gives an empty string if it cannot be opened.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StandinData, GeneratedRecordingsAreRealisticAndRepeatable) {
  const auto recs = GenerateRecordings({.count = 20, .days = 4, .firstDay = "2020-11-16"});
  ASSERT_EQ(recs.size(), 20u);
  // The same options must produce the same recordings, so generation depends only on its options
  // and seed.
  EXPECT_EQ(recs, GenerateRecordings({.count = 20, .days = 4, .firstDay = "2020-11-16"}));
  std::set<std::string> baseIds, torsoIds, days, process;
  int nullNotes = 0, withoutForm = 0, umlautNames = 0;
  for (const auto& r : recs) {
    const JsonValue root = ParseJson(r);
    ASSERT_TRUE(root.IsDictionary()) << r;
    baseIds.insert(Text(root, {"recording", "base_id"}));
    torsoIds.insert(Text(root, {"recording", "torso_id"}));
    days.insert(Text(root, {"recording", "start"}).substr(0, 10));
    process.insert(Text(root, {"release_data", "process"}));
    EXPECT_THAT(Text(root, {"release_data", "release"}), ::testing::AnyOf("yes", "no"));
    // A start of 19 characters matches the "YYYY-MM-DD HH:MM:SS" form that StartDayOf parses.
    EXPECT_EQ(Text(root, {"recording", "start"}).size(), 19u);
    nullNotes += Text(root, {"release_data", "notes"}) == "<null>";
    withoutForm += Text(root, {"form_content"}) == "<absent>";
    umlautNames += Text(root, {"device", "name"}).find("\xC3") != std::string::npos;
  }
  EXPECT_EQ(baseIds.size(), 20u);
  EXPECT_EQ(torsoIds.size(), 20u);
  // A std::set iterates in sorted order, so the days must be exactly firstDay and the three days
  // after it.
  EXPECT_THAT(days, ElementsAre("2020-11-16", "2020-11-17", "2020-11-18", "2020-11-19"));
  for (const auto& p : process) EXPECT_THAT(p, ::testing::AnyOf("ok", "not_ok", "yes", "no"));
  EXPECT_GT(nullNotes, 0);
  EXPECT_GT(withoutForm, 0);
  // Each count only has to be nonzero, so one recording with a null note, no form_content, or a
  // non-ASCII device name is enough.
  EXPECT_GT(umlautNames, 0);
  EXPECT_NE(GenerateRecordings({.count = 20, .seed = 2}), GenerateRecordings({.count = 20, .seed = 1}));
}

TEST(StandinData, PdfIsWellFormed) {
  const std::string pdf = MakePdf("47(11)");
  EXPECT_THAT(pdf, StartsWith("%PDF-1.4\n"));
  EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
  const auto sx = pdf.rfind("startxref\n");
  // sx + 10 skips the ten characters of "startxref\n". The number there must be the byte offset of
  // the xref table.
  const std::size_t xref = std::stoul(pdf.substr(sx + 10));
  EXPECT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  // Parentheses in the id are escaped with backslashes inside the PDF string literal.
  EXPECT_THAT(pdf, HasSubstr("(Protokoll 47\\(11\\))"));
  EXPECT_EQ(pdf, MakePdf("47(11)"));
  EXPECT_NE(pdf, MakePdf("4711"));
}

TEST(StandinData, DatesAndFields) {
  // Covers a year rollover and a leap day; text that is not a date gives an empty result.
  EXPECT_EQ(AddDays("2020-12-28", 7), "2021-01-04");
  EXPECT_EQ(AddDays("2020-02-28", 1), "2020-02-29");
  EXPECT_EQ(AddDays("garbage", 1), "");
  // Spaces around the colon are tolerated, and the day comes back without dashes.
  EXPECT_EQ(StartDayOf("{\"recording\":{\"start\" : \"2020-11-18 07:05:09\"}}"), "20201118");
  EXPECT_EQ(StartDayOf("{}"), "");
  EXPECT_EQ(BaseIdOf("{\"recording\":{\"base_id\":\"4711\"}}"), "4711");
  EXPECT_EQ(JsonString("a\"b\\c\n\x01\xC3\xA4"), "\"a\\\"b\\\\c\\n\\u0001\xC3\xA4\"");
}

class StandinServerTest : public ::testing::Test {
 protected:
  // A failed start stops the test and reports the server's last error.
  void SetUp() override { ASSERT_TRUE(server.Start()) << server.LastError(); }

  HttpResponse Get(const std::string& url, const std::string& user = kDefaultUser,
                   const std::string& password = kDefaultPassword, const std::string& key = kDefaultApiKey) {
    HttpRequest r;
    // The query is appended with "?", so the URLs passed in must carry no query of their own.
    r.url = url + "?timezone=Europe/Berlin&app=OrvanaIF&api_key=" + key + "&app_version=1.0.2";
    r.headers = {{"Content-type", "application/x-www-form-urlencoded"},
                 {"Authorization", "Basic " + Base64(user + ":" + password)},
                 {"X-Third", "3"}};
    r.userAgent = "OrvanaIF HTTP 1.0.2";
    return transport.Get(r);
  }

  StandinServer server;
  CurlTransport transport{CurlTimeouts{5, 5}};
};

// A wrong password or empty credentials give 401, while a right login with a wrong key gives 403.
// Every answer echoes its status as the body's state and is a JSON object.
TEST_F(StandinServerTest, ChecksLoginAndApiKey) {
  server.AddGenerated({.count = 2});
  struct Case {
    std::string user, password, key;
    long status;
    std::string state;
  } cases[] = {
      {kDefaultUser, kDefaultPassword, kDefaultApiKey, 200, "\"state\":200"},
      {kDefaultUser, "wrong", kDefaultApiKey, 401, "\"state\":401"},
      {"", "", kDefaultApiKey, 401, "\"state\":401"},
      {kDefaultUser, kDefaultPassword, "wrong", 403, "\"state\":403"},
  };
  for (const auto& c : cases) {
    const HttpResponse r = Get(server.TickerUrl(), c.user, c.password, c.key);
    EXPECT_EQ(r.status, c.status) << c.user << "/" << c.password << "/" << c.key;
    EXPECT_THAT(r.body, HasSubstr(c.state));
    EXPECT_TRUE(ParseJson(r.body).IsDictionary());
  }
}

TEST_F(StandinServerTest, PathsAndAliasesAnswerTheirRecordings) {
  // Six recordings over three days give two per day in order, so recs[2] and recs[3] are the 17th.
  const auto recs = server.AddGenerated({.count = 6, .days = 3, .firstDay = "2020-11-16"});
  const std::string all = AnswerDocument(200, "OK", recs);
  EXPECT_EQ(Get(server.TickerUrl()).body, all);
  EXPECT_EQ(Get(server.TickerWeekUrl()).body, all);
  EXPECT_EQ(Get(server.BaseUrl() + "/webservice/api/v1/ticker").body, all);
  EXPECT_EQ(Get(server.BaseUrl() + "/webservice/api/v1/ticker/week").body, all);
  // Two recordings a day: the 17th only.
  EXPECT_EQ(Get(server.TimespanUrl() + "/20201117/20201118").body, AnswerDocument(200, "OK", {recs[2], recs[3]}));
  // A dashed date or a non-date in the timespan path answers 400.
  EXPECT_EQ(Get(server.TimespanUrl() + "/2020-11-17/x").status, 400);

  // A per-route list and SetResult change the week answer's state, message and recordings.
  server.SetRouteRecordings(Route::TickerWeek, {recs[5]});
  server.SetResult(1, "ok");
  EXPECT_EQ(Get(server.TickerWeekUrl()).body, AnswerDocument(1, "ok", {recs[5]}));
  // A raw answer is returned verbatim, even when it is not valid JSON.
  server.SetRawAnswer(Route::Ticker, "{'result':{'state':0}}", 200);
  EXPECT_EQ(Get(server.TickerUrl()).body, "{'result':{'state':0}}");
  EXPECT_EQ(Get(server.BaseUrl() + "/webservice/unknown").status, 404);
}

TEST_F(StandinServerTest, PdfsPerBaseId) {
  EXPECT_EQ(Get(server.DownloadUrl() + "/4711").body, MakePdf("4711"));
  // The id is URL-decoded before the PDF is made, so %20 becomes a space and %2F a slash.
  EXPECT_EQ(Get(server.DownloadUrl() + "/a%20b%2Fc").body, MakePdf("a b/c"));
  server.SetPdf("4711", "custom");
  EXPECT_EQ(Get(server.DownloadUrl() + "/4711").body, "custom");
  EXPECT_EQ(server.PdfBytes("4711"), "custom");
  server.RemovePdf("4711");
  EXPECT_EQ(Get(server.DownloadUrl() + "/4711").status, 404);
}

// A route's own fault takes precedence over the Any fault while its count lasts. After the two
// garbage answers, the ticker falls back to the Any 503, which also hits the pdf route.
TEST_F(StandinServerTest, FaultsHitTheirPathForTheirCount) {
  server.SetFault(Route::Any, {.kind = Fault::Status, .status = 503});
  server.SetFault(Route::Ticker, {.kind = Fault::Garbage, .times = 2});
  EXPECT_THAT(Get(server.TickerUrl()).body, StartsWith("<html>"));
  EXPECT_THAT(Get(server.TickerUrl()).body, StartsWith("<html>"));
  EXPECT_EQ(Get(server.TickerUrl()).status, 503);  // the path's own fault is used up
  EXPECT_EQ(Get(server.DownloadUrl() + "/1").status, 503);
  server.ClearFaults();
  EXPECT_EQ(Get(server.TickerUrl()).status, 200);

  // Slow only delays the answer, and the body arrives intact. Drop ends the connection, so the
  // client sees a transport error. Empty answers 200 with no body.
  server.SetFault(Route::Pdf, {.kind = Fault::Slow, .delayMs = 50});
  EXPECT_EQ(Get(server.DownloadUrl() + "/1").body, MakePdf("1"));
  server.SetFault(Route::Pdf, {.kind = Fault::Drop});
  EXPECT_TRUE(Get(server.DownloadUrl() + "/1").transportError);
  server.SetFault(Route::Pdf, {.kind = Fault::Empty});
  const HttpResponse empty = Get(server.DownloadUrl() + "/1");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");
}

// The log keeps the query and header names exactly as sent, and the encoded path stays undecoded
// in the target.
TEST_F(StandinServerTest, LogsRequestsAsSent) {
  Get(server.TickerUrl());
  Get(server.DownloadUrl() + "/a%2Fb");
  const auto log = server.Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].path, "/webservice/api/v1/recordings/ticker");
  EXPECT_EQ(log[0].query, "timezone=Europe/Berlin&app=OrvanaIF&api_key=demo-api-key&app_version=1.0.2");
  EXPECT_EQ(log[0].userAgent, "OrvanaIF HTTP 1.0.2");
  std::vector<std::pair<std::string, std::string>> own;
  for (const auto& h : log[0].headers)
    if (h.first == "Content-type" || h.first == "Authorization" || h.first == "X-Third") own.push_back(h);
  EXPECT_THAT(own, ElementsAre(Pair("Content-type", "application/x-www-form-urlencoded"),
                               Pair("Authorization", "Basic ZGVtbzpkZW1v"), Pair("X-Third", "3")));
  EXPECT_EQ(log[1].target.substr(0, log[1].target.find('?')), "/webservice/download/pdf/a%2Fb");
  // Both requests arrive over a single connection, so the transport reuses its connection between
  // calls.
  EXPECT_EQ(server.ConnectionCount(), 1);
  server.ClearRequests();
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(StandinServerTest, StopsPromptlyWithAStalledAnswerInFlight) {
  // The stalled answer would take 60 s. The quick client gives up first, and Stop must still
  // return while that handler is stalled.
  server.SetFault(Route::Ticker, {.kind = Fault::Stall, .delayMs = 60000});
  CurlTransport quick{CurlTimeouts{5, 1}};
  HttpRequest r;
  r.url = server.TickerUrl();
  EXPECT_TRUE(quick.Get(r).transportError);
  server.Stop();  // a hang here would time the test out
  EXPECT_TRUE(Get(server.TickerUrl()).transportError);
}

TEST(StandinHttps, ServesWithItsOwnCertificate) {
  // With https on, the server makes its own certificate, and CaFile points at it in PEM form.
  StandinServer server({.https = true});
  ASSERT_TRUE(server.Start()) << server.LastError();
  EXPECT_THAT(server.BaseUrl(), StartsWith("https://127.0.0.1:"));
  EXPECT_THAT(ReadCa(server.CaFile()), StartsWith("-----BEGIN CERTIFICATE-----"));
}

}  // namespace
}  // namespace orvana::standin
