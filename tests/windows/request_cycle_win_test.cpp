// A request cycle through WinHTTP against the stand-in service, which runs
// natively on the same machine (ORVANA_STANDIN_URL, plain HTTP on loopback):
// PDFs downloaded, INI files and shortcuts written, rows in a real data.db.
#include <cstdlib>
#include <filesystem>

#include "app/core_api.h"
#include "formats/json.h"
#include "service/http_transport.h"
#include "service/service_client.h"
#include "store/record_store.h"
#include "sync/request_cycle.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

class StandinFixture : public WineFixture {
 protected:
  void SetUp() override {
    WineFixture::SetUp();
    if (IsSkipped()) return;
    base = StandinUrl();
    if (base.empty()) GTEST_SKIP() << "ORVANA_STANDIN_URL names no stand-in service";
  }
  HttpRequest Request(const std::string& path) const {
    HttpRequest r;
    r.url = base + path + "?timezone=Europe/Berlin&app=OrvanaIF&api_key=" + kStandinApiKey + "&app_version=1.0.2";
    r.headers = {{"Content-type", "application/x-www-form-urlencoded"},
                 {"Authorization", "Basic " + Base64Encode(std::string(kStandinUser) + ":" + kStandinPassword)}};
    r.userAgent = "OrvanaIF HTTP 1.0.2";
    return r;
  }
  std::string base;
};

using WinHttpTransportTest = StandinFixture;

TEST_F(WinHttpTransportTest, AnswersStatusAndBody) {
  const HttpResponse ok = DefaultHttpTransport()->Get(Request("/webservice/api/v1/recordings/ticker"));
  ASSERT_FALSE(ok.transportError) << ok.errorDescription;
  EXPECT_EQ(ok.status, 200);
  EXPECT_NE(ok.body.find("\"result\""), std::string::npos) << ok.body;

  HttpRequest noLogin = Request("/webservice/api/v1/recordings/ticker");
  noLogin.headers.pop_back();
  const HttpResponse refused = DefaultHttpTransport()->Get(noLogin);
  ASSERT_FALSE(refused.transportError) << refused.errorDescription;
  EXPECT_EQ(refused.status, 401);
  EXPECT_FALSE(refused.body.empty());
}

TEST_F(WinHttpTransportTest, StreamsToASinkAndStopsAtTheCap) {
  std::string pdf;
  HttpRequest r = Request("/webservice/download/pdf/4711");
  r.userAgent = "OrvanaIni HTTP 1.0.2";
  const HttpResponse got = DefaultHttpTransport()->Get(r, [&](const char* d, std::size_t n) {
    pdf.append(d, n);
    return true;
  });
  ASSERT_FALSE(got.transportError) << got.errorDescription;
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_TRUE(got.body.empty());

  HttpRequest capped = Request("/webservice/api/v1/recordings/ticker");
  capped.maxBodyBytes = 16;
  const HttpResponse over = DefaultHttpTransport()->Get(capped);
  EXPECT_TRUE(over.transportError);
  EXPECT_NE(over.errorDescription.find("larger than 16 bytes"), std::string::npos) << over.errorDescription;
}

TEST_F(WinHttpTransportTest, NoServiceIsATransportErrorWithADescription) {
  HttpRequest r;
  r.url = "http://127.0.0.1:1/webservice/api/v1/recordings/ticker";
  r.userAgent = "OrvanaIF HTTP 1.0.2";
  const HttpResponse none = DefaultHttpTransport()->Get(r);
  EXPECT_TRUE(none.transportError);
  EXPECT_FALSE(none.errorDescription.empty());
}

class RequestCycleWin : public StandinFixture {
 protected:
  static int CountFiles(const fs::path& dir, const std::string& ext) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ext ? 1 : 0;
    return n;
  }
};

TEST_F(RequestCycleWin, AutomaticRequestExportsAndStoresEveryRecording) {
  ConfigureExport(base);
  ASSERT_EQ(Main(app, [] {}), StartupResult::Loaded);
  RecordStore store(app);
  ServiceClient client(app);  // the platform's transport: WinHTTP
  RecordingView view;
  RequestGate gate;
  RequestCycle cycle(app, store, client, view, gate);
  cycle.RequestTicker();

  ASSERT_FALSE(view.statuses.empty());
  EXPECT_NE(view.statuses.back().find("Request successful"), std::string::npos) << view.statuses.back();
  const fs::path pdfs = records / "Orvana" / "PDF";
  const int exported = CountFiles(pdfs, ".pdf");
  EXPECT_GT(exported, 0);
  EXPECT_EQ(CountFiles(links, ".ini"), exported);
  EXPECT_EQ(CountFiles(links, ".lnk"), exported);
  for (const auto& line : LogMessages(LogFile())) EXPECT_EQ(line.find("Failure"), std::string::npos) << line;

  // data.db is a real SQLite file; read it back through a second store.
  ASSERT_TRUE(fs::exists(DataFolder() / "data.db"));
  RecordStore reader(app);
  ASSERT_TRUE(reader.OpenReadConnection());
  const int32_t maxId = reader.GetMaxRecordId();
  EXPECT_EQ(maxId, exported);
  const std::string json = reader.GetJsonByDbRefId(maxId);
  const JsonValue stored = ParseJson(json);
  ASSERT_TRUE(stored.IsDictionary()) << json;
  EXPECT_FALSE(reader.GetTsRequestById(maxId).empty());

  // The same recordings again: nothing new is stored or written.
  cycle.RequestTicker();
  EXPECT_EQ(reader.GetMaxRecordId(), maxId);
  EXPECT_EQ(CountFiles(pdfs, ".pdf"), exported);
  reader.CloseReadConnection();
}

}  // namespace
}  // namespace orvana::wintest
