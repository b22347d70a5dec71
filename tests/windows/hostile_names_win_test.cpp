// Names a hostile service can choose, on Windows itself: a name that would
// show as another, that UTF-16 cannot hold, that Windows would shorten or
// open as a device. The writers refuse each one before any file is opened,
// so none becomes a file and no device (the console, a port, NUL) is written.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export/ini_writer.h"
#include "export/lnk_writer.h"
#include "formats/json.h"
#include "service/http_transport.h"
#include "service/service_client.h"
#include "support/hostile_names.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

const char* kRecording = R"({
  "torsoid": 1001, "type": "Thermodesinfektor", "serial": "SN-42", "cycle": 1234,
  "name": "Thermo 1", "program": "Vario TD", "outcome": "ok",
  "start": "2020-11-18 07:05:09", "end": "2020-11-18 08:10:00", "duration": 65,
  "baseid": "4711", "process": "ok", "release": "yes", "user": "Anna",
  "timestamp": "2020-11-18T08:15:00", "notes": "n"
})";

// Counts what would have been asked for; no name may get that far.
class CountingTransport : public HttpTransport {
 public:
  HttpResponse Get(const HttpRequest&, const BodySink&) override {
    ++asked;
    HttpResponse r;
    r.transportError = true;
    r.errorDescription = "no service in this test";
    return r;
  }
  int asked = 0;
};

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(Utf8Of(e.path().filename()));
  return names;
}

using HostileNamesWin = WineFixture;

TEST_F(HostileNamesWin, NoNameBecomesAFileOrOpensADevice) {
  const fs::path links = MakeDir("links"), pdfs = MakeDir("pdf");
  // The log stays open in the data folder: outside the test's folder, which
  // is removed at its end.
  fs::create_directories(DataFolder());
  app.cfg.dataFolder = Utf8Of(DataFolder());
  app.cfg.linkFolder = Utf8Of(links);
  app.cfg.pdfFolder = Utf8Of(pdfs);
  app.cfg.pdfDownloadUrl = "http://127.0.0.1:9/webservice/download/pdf";
  const auto transport = std::make_shared<CountingTransport>();
  ServiceClient client(app, transport);
  const std::vector<std::string>& names = test::HostileFileNames();
  for (const std::string& name : names) {
      const DictionaryPtr dict = ParseJson(kRecording).AsDictionary();
    ASSERT_TRUE(dict);
    dict->Set("baseid", JsonValue(name));
    WriteOutcome ini = WriteOutcome::Written, lnk = WriteOutcome::Written;
    TransferEnd pdf = TransferEnd::Done;
    EXPECT_EQ(WriteIniFile(app, dict, &ini), "") << name;
      EXPECT_EQ(WriteLnkFile(app, dict, &lnk), "") << name;
      EXPECT_EQ(client.DownloadPdf(name, &pdf), "") << name;
      EXPECT_EQ(ini, WriteOutcome::NameRefused) << name;
    EXPECT_EQ(lnk, WriteOutcome::NameRefused) << name;
    EXPECT_EQ(pdf, TransferEnd::NameRefused) << name;
  }
  EXPECT_EQ(transport->asked, 0);
  EXPECT_TRUE(Entries(links).empty());
  EXPECT_TRUE(Entries(pdfs).empty());
  // Only the refusals: each writer's failure line with its data, and the
  // download's one line; no line of a file that was tried.
  const std::vector<std::string> log = LogMessages(LogFile());
  ASSERT_EQ(log.size(), 5u * names.size());
  for (std::size_t i = 0; i < log.size(); i += 5) {
    EXPECT_EQ(log[i], "Failure In WriteInfiFile: base id is not a valid file name");
    EXPECT_EQ(log[i + 2], "Failure In WriteLnkFile: the shortcut name holds characters a file name cannot hold");
    EXPECT_EQ(log[i + 4].rfind("Failure in GetPDF, file name refused: ", 0), 0u) << log[i + 4];
  }
}

}  // namespace
}  // namespace orvana::wintest
