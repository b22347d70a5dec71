// A PDF that ends before its end, through WinHTTP: WinHTTP hands over what
// arrived as if it were the whole body, so the program's own check is all
// that stands between half a report and a row that never fetches it again.
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/clock.h"
#include "app/platform/platform_win.h"
#include "service/service_client.h"
#include "support/cut_pdf_answers.h"
#include "sync/request_view.h"
// After the program's headers (see wine_fixture.h), before <windows.h>.
#include "support/canned_http_server.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

using PdfWholeWin = WineFixture;

TEST_F(PdfWholeWin, APdfCutShortIsRefusedAndFetchedWholeNextTime) {
  const fs::path pdfDir = MakeDir("pdf");
  fs::create_directories(DataFolder());
  app.cfg.dataFolder = Utf8Of(DataFolder());
  app.cfg.pdfFolder = Utf8Of(pdfDir);
  app.cfg.userName = "demo";
  app.cfg.password = "demo";
  app.cfg.apiKey = "demo-api-key";
  for (const test::CutPdfAnswer& c : test::CutPdfAnswers()) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(pdfDir)) fs::remove(e.path());
    test::CannedHttpServer cut({c.bytes, test::WholePdfAnswer()});
    app.cfg.pdfDownloadUrl = cut.Base() + "/webservice/download/pdf";
    const std::size_t logFrom = LogMessages(LogFile()).size();
    ServiceClient client(app);
    TransferEnd end = TransferEnd::Done;
    EXPECT_EQ(client.DownloadPdf("4711.pdf", &end), "");
    EXPECT_TRUE(fs::is_empty(pdfDir));
    const std::vector<std::string> all = LogMessages(LogFile());
    const std::vector<std::string> log(all.begin() + static_cast<long>(logFrom), all.end());
    ASSERT_FALSE(log.empty());
    if (c.framingBroken && log[0].rfind("Failure in GetPDF, next to sending request: ", 0) == 0) {
      EXPECT_EQ(end, TransferEnd::Unreached);
    } else {
      EXPECT_EQ(end, TransferEnd::CutShort);
      EXPECT_EQ(log, std::vector<std::string>{c.ownLine});
    }

    EXPECT_EQ(client.DownloadPdf("4711.pdf", &end), Utf8Of(pdfDir / "4711.pdf"));
    EXPECT_EQ(end, TransferEnd::Done);
    EXPECT_EQ(ReadBytes(pdfDir / "4711.pdf"), test::WholeTestPdf());
  }
}

// A server that compresses a PDF nobody asked to be compressed: the line
// names the encoding WinHTTP left as it came.
TEST_F(PdfWholeWin, AnEncodingLeftUndecodedIsNamed) {
  const fs::path pdfDir = MakeDir("pdf");
  fs::create_directories(DataFolder());
  app.cfg.dataFolder = Utf8Of(DataFolder());
  app.cfg.pdfFolder = Utf8Of(pdfDir);
  const std::string gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  test::CannedHttpServer gzip({"HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Encoding: gzip\r\n"
                               "Content-Length: 10\r\nConnection: close\r\n\r\n" +
                               gzipped});
  app.cfg.pdfDownloadUrl = gzip.Base() + "/webservice/download/pdf";
  ServiceClient client(app);
  EXPECT_EQ(client.DownloadPdf("4711.pdf"), "");
  const std::vector<std::string> log = LogMessages(LogFile());
  ASSERT_FALSE(log.empty());
  bool named = false;
  for (const std::string& line : log)
    named = named || (line.rfind("Failure in GetPDF, the answer is not a PDF: ", 0) == 0 &&
                      line.find(", content encoding gzip not decoded") != std::string::npos);
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace orvana::wintest
