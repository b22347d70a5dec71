// The PDF download: what is asked for, what lands in the PDF folder, and that
// a failed or cut-off download never leaves a file under the final name.
#include <gmock/gmock.h>

#include "service/curl_transport.h"
#include "service_fixture.h"
#include "support/canned_http_server.h"
#include "support/cut_pdf_answers.h"
#include "support/hostile_names.h"

namespace orvana::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class PdfDownload : public ServiceFixture {
 protected:
  std::string Final(const std::string& name) const { return (pdfDir / name).string(); }
};

TEST_F(PdfDownload, SavesTheBodyAndReplacesAnOlderFile) {
  // The older file is longer than the served PDF. A save that wrote in place without truncating
  // would leave its tail behind, and the byte-for-byte comparison below would catch it.
  WriteFile(pdfDir / "4711.pdf", "an older, longer file that must not survive in part");
  ServiceClient client(app);
  EXPECT_EQ(client.DownloadPdf("4711.pdf"), pdfDir.string() + "/4711.pdf");

  ASSERT_EQ(server.Requests().size(), 1u);
  // The target carries the base id without ".pdf", followed by the same query the fixture expects
  // on every route.
  EXPECT_EQ(server.Requests()[0].target, "/webservice/download/pdf/4711?" + Query());
  EXPECT_EQ(server.Requests()[0].userAgent, "OrvanaIni HTTP 1.0.2");
  EXPECT_EQ(ReadFile(pdfDir / "4711.pdf"), server.PdfBytes("4711"));
  EXPECT_THAT(ReadFile(pdfDir / "4711.pdf"), StartsWith("%PDF-1.4"));
  // Only the final name is left in the folder, so nothing else written during the download
  // remains.
  EXPECT_THAT(PdfFolderFiles(), ElementsAre("4711.pdf"));
  EXPECT_TRUE(LogMessages().empty());
}

// The base id is the name without its ending ".pdf"; a ".pdf" anywhere else,
// or in capitals, belongs to the base id.
TEST_F(PdfDownload, OnlyTheLowerCaseEndingLeavesTheUrl) {
  // Each case pairs a file name with the id the server must be asked for. "a.pdf.pdf" loses only
  // its last ".pdf", giving "a.pdf". "A.pdf.PDF" ends in capitals, so it is sent whole.
  const struct {
    const char* fileName;
    const char* asked;
  } cases[] = {{"a.pdf-1.pdf", "a.pdf-1"}, {"a.pdf.pdf", "a.pdf"}, {"A.pdf.PDF", "A.pdf.PDF"}, {"x.pdfy.pdf", "x.pdfy"}};
  ServiceClient client(app);
  for (const auto& c : cases) {
    EXPECT_EQ(client.DownloadPdf(c.fileName), Final(c.fileName)) << c.fileName;
    // Each download sends exactly one request, so back() is the one made in this iteration.
    EXPECT_EQ(server.Requests().back().path, std::string("/webservice/download/pdf/") + c.asked);
    EXPECT_EQ(ReadFile(pdfDir / c.fileName), server.PdfBytes(c.asked)) << c.fileName;
  }
}

TEST_F(PdfDownload, TheBaseIdIsOnePathSegment) {
  // "#" would end the URL, "&" and "=" would add query parameters.
  const std::string id = "R#1&api_key=evil \xC3\xBC";
  ServiceClient client(app);
  EXPECT_EQ(client.DownloadPdf(id + ".pdf"), Final(id + ".pdf"));
  const auto r = server.Requests().at(0);
  // Every reserved byte and both UTF-8 bytes of the ü are percent-encoded. The id therefore stays
  // one path segment, and the query below has no second api_key.
  EXPECT_EQ(r.path, "/webservice/download/pdf/R%231%26api_key%3Devil%20%C3%BC");
  EXPECT_EQ(r.query, Query());
  // The file is stored under the raw name, not the encoded one.
  EXPECT_EQ(ReadFile(pdfDir / (id + ".pdf")), server.PdfBytes(id));
}

TEST_F(PdfDownload, NamesThatWouldLeaveTheFolderAreRefused) {
  ServiceClient client(app);
  std::vector<std::string> names = {"../x.pdf", "a/b.pdf", "a\\b.pdf", "..", ".", "", "a\r\nb.pdf", "x?.pdf"};
  names.insert(names.end(), HostileFileNames().begin(), HostileFileNames().end());
  for (const std::string& name : names) {
    // end starts at Done, so the check below shows that DownloadPdf itself set NameRefused.
    TransferEnd end = TransferEnd::Done;
    EXPECT_EQ(client.DownloadPdf(name, &end), "") << name;
    EXPECT_EQ(end, TransferEnd::NameRefused) << name;
  }
  // Every name is refused before any request is sent.
  EXPECT_TRUE(server.Requests().empty());
  const auto log = LogMessages();
  ASSERT_EQ(log.size(), names.size());
  for (const std::string& line : log) EXPECT_THAT(line, StartsWith("Failure in GetPDF, file name refused: "));
  EXPECT_EQ(log[0], "Failure in GetPDF, file name refused: ../x.pdf");
  // Entry 6 is "a\r\nb.pdf". It is logged with its CR LF removed, so a name cannot start a new log
  // entry.
  EXPECT_EQ(log[6], "Failure in GetPDF, file name refused: ab.pdf");
  EXPECT_TRUE(PdfFolderFiles().empty());
  // "../x.pdf" would have landed in the folder above pdfDir.
  EXPECT_FALSE(std::filesystem::exists(pdfDir.parent_path() / "x.pdf"));
}

TEST_F(PdfDownload, StatusOtherThan200SavesNothing) {
  server.RemovePdf("4711");
  WriteFile(pdfDir / "4711.pdf", "older");
  ServiceClient client(app);
  EXPECT_EQ(client.DownloadPdf("4711.pdf"), "");
  // A failed request logs three lines: the body, the URL without its query, and the status line
  // with the content type.
  EXPECT_THAT(LogMessages(),
              ElementsAre("Failure in GetPDF, request Status <> 200: {\"result\":{\"state\":404,\"msg\":\"PDF not found\",\"data\":[]}}",
                          "Corresponding URL: " + server.DownloadUrl() + "/4711",
                          "HTTP answer to GetPDF: 404 Not Found, content type application/json; charset=utf-8"));
  EXPECT_EQ(ReadFile(pdfDir / "4711.pdf"), "older");
  EXPECT_THAT(PdfFolderFiles(), ElementsAre("4711.pdf"));
}

TEST_F(PdfDownload, ADroppedConnectionLeavesNoFile) {
  server.SetFault(standin::Route::Pdf, {standin::Fault::Drop});
  ServiceClient client(app);
  EXPECT_EQ(client.DownloadPdf("4711.pdf"), "");
  EXPECT_TRUE(PdfFolderFiles().empty());
  const auto log = LogMessages();
  // A dropped connection gives no HTTP answer, so only two lines are logged and no status line.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_THAT(log[0], StartsWith("Failure in GetPDF, next to sending request: "));
  EXPECT_EQ(log[1], "Corresponding URL: " + server.DownloadUrl() + "/4711");

  // An older copy stays whole.
  WriteFile(pdfDir / "4711.pdf", "older");
  server.SetFault(standin::Route::Pdf, {standin::Fault::Drop});
  EXPECT_EQ(client.DownloadPdf("4711.pdf"), "");
  EXPECT_EQ(ReadFile(pdfDir / "4711.pdf"), "older");
  EXPECT_THAT(PdfFolderFiles(), ElementsAre("4711.pdf"));
}

TEST_F(PdfDownload, AnAnswerThatIsNoPdfIsRefusedAndKeepsTheOlderFile) {
  struct Case {
    const char* what;
    std::string body;
    const char* logged;  // after "Failure in GetPDF, the answer is not a PDF: status 200, content type application/pdf, begins with: "
  };
  // The 1019 newlines in TheMarkerMayFollowJunkWithinTheFirstKilobyte are accepted, while these
  // 1020 spaces are refused. Together the two tests pin where the first-kilobyte check ends.
  const std::string deepMarker = std::string(1020, ' ') + "%PDF-1.4";  // starts at byte 1021
  const Case cases[] = {
      {"a gateway's login page", "<html><title>Anmeldung erforderlich</title>\r\n</html>",
       "<html><title>Anmeldung erforderlich</title>\\r\\n</html>"},
      {"a gzip body nobody asked for", std::string("\x1f\x8b\x08\x00", 4), "\\x1F\x8B\\x08\\x00"},  // bytes from 0x80 on stay as they are
      {"an empty body", "", ""},
      {"the marker past the first kilobyte", deepMarker, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case restores the older file and notes the log size, so it checks only its own lines
    // against a known prior state.
    WriteFile(pdfDir / "4711.pdf", "older");
    const std::size_t logFrom = LogMessages().size();
    server.SetPdf("4711", c.body);
    ServiceClient client(app);
    EXPECT_EQ(client.DownloadPdf("4711.pdf"), "");
    EXPECT_EQ(ReadFile(pdfDir / "4711.pdf"), "older");
    EXPECT_THAT(PdfFolderFiles(), ElementsAre("4711.pdf"));
    const auto all = LogMessages();
    const std::vector<std::string> log(all.begin() + static_cast<long>(logFrom), all.end());
    ASSERT_EQ(log.size(), 2u);
    const std::string prefix =
        "Failure in GetPDF, the answer is not a PDF: status 200, content type application/pdf, begins with: ";
    // The deep-marker case checks only the prefix, because its logged start is a long run of
    // spaces.
    if (c.logged) EXPECT_EQ(log[0], prefix + c.logged);
    else EXPECT_THAT(log[0], StartsWith(prefix));
    EXPECT_THAT(log[1], StartsWith("Corresponding URL: "));
  }
}

// A PDF that ends before its end: nothing under the final name, one line
// with what came and what was announced (libcurl itself refuses a body
// shorter than announced or a chunked body cut off, with its own line), and
// the next answer, whole, is stored whole.
TEST_F(PdfDownload, APdfCutShortIsRefusedAndFetchedWholeNextTime) {
  for (const CutPdfAnswer& c : CutPdfAnswers()) {
    SCOPED_TRACE(c.what);
    // The folder is emptied for each case, so the empty-folder check below belongs to this answer
    // alone.
    for (const auto& e : std::filesystem::directory_iterator(pdfDir)) std::filesystem::remove(e.path());
    // The canned server sends the cut answer first and then a whole PDF. The second DownloadPdf on
    // the same client therefore gets the complete file.
    CannedHttpServer cut({c.bytes, WholePdfAnswer()});
    app.cfg.pdfDownloadUrl = cut.Base() + "/webservice/download/pdf";
    const std::size_t logFrom = LogMessages().size();
    ServiceClient client(app);
    TransferEnd end = TransferEnd::Done;
    EXPECT_EQ(client.DownloadPdf("4711.pdf", &end), "");
    EXPECT_NE(end, TransferEnd::Done);
    EXPECT_TRUE(PdfFolderFiles().empty());
    const auto all = LogMessages();
    const std::vector<std::string> log(all.begin() + static_cast<long>(logFrom), all.end());
    ASSERT_FALSE(log.empty());
    // Where the framing itself is broken and libcurl reported the cut, the end is Unreached with
    // libcurl's own line. Otherwise the client's own length check gives CutShort and exactly the
    // case's line.
    if (c.framingBroken && log[0].rfind("Failure in GetPDF, next to sending request: ", 0) == 0) {
      EXPECT_EQ(end, TransferEnd::Unreached);
      EXPECT_THAT(log[0], HasSubstr("transfer closed"));
    } else {
      EXPECT_EQ(end, TransferEnd::CutShort);
      EXPECT_THAT(log, ElementsAre(c.ownLine));
    }

    // The same client succeeds on the next answer, so a refused cut leaves no state that blocks a
    // later download.
    EXPECT_EQ(client.DownloadPdf("4711.pdf", &end), Final("4711.pdf"));
    EXPECT_EQ(end, TransferEnd::Done);
    EXPECT_EQ(ReadFile(pdfDir / "4711.pdf"), WholeTestPdf());
  }
}

TEST_F(PdfDownload, TheMarkerMayFollowJunkWithinTheFirstKilobyte) {
  const std::string body = std::string(1019, '\n') + "%PDF-1.7 rest\n%%EOF";  // the marker ends at byte 1024
  server.SetPdf("4711", body);
  ServiceClient client(app);
  // The junk before the marker is kept: the stored file equals the body byte for byte.
  EXPECT_EQ(client.DownloadPdf("4711.pdf"), Final("4711.pdf"));
  EXPECT_EQ(ReadFile(pdfDir / "4711.pdf"), body);
}

TEST_F(PdfDownload, ARedirectIsNotFollowedAndSaysWhereItPointed) {
  server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Status, .status = 302, .body = "<a>login</a>",
                                        .location = "/sso/login?next=%2Fpdf", .contentType = "text/html"});
  ServiceClient client(app);
  EXPECT_EQ(client.DownloadPdf("4711.pdf"), "");
  // The relative Location is logged resolved against the server's base URL and without its query.
  EXPECT_THAT(LogMessages(), ElementsAre("Failure in GetPDF, request Status <> 200: <a>login</a>",
                                         "Corresponding URL: " + server.DownloadUrl() + "/4711",
                                         "HTTP answer to GetPDF: 302 Found, redirect not followed, Location: " +
                                             server.BaseUrl() + "/sso/login, content type text/html"));
  EXPECT_TRUE(PdfFolderFiles().empty());
}

TEST_F(PdfDownload, ACompressedPdfIsDecodedBeforeItIsStored) {
  server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::GzipEncoded});
  ServiceClient client(app);
  EXPECT_EQ(client.DownloadPdf("4711.pdf"), Final("4711.pdf"));
  // The stored bytes equal the uncompressed PDF, so the gzip encoding was removed before saving.
  EXPECT_EQ(ReadFile(pdfDir / "4711.pdf"), server.PdfBytes("4711"));
  EXPECT_TRUE(LogMessages().empty());
}

// A refused login is tried again with ISO-8859-1 bytes; the refusal's body
// never becomes part of the stored PDF.
TEST_F(PdfDownload, ALatin1ServerGetsTheSecondTry) {
  app.cfg.password = "M\xC3\xBCller-24";
  server.SetCredentials(kUser, app.cfg.password, kApiKey);
  server.SetLoginEncoding(standin::LoginEncoding::Latin1);
  ServiceClient client(app);
  EXPECT_EQ(client.DownloadPdf("4711.pdf"), Final("4711.pdf"));
  EXPECT_EQ(ReadFile(pdfDir / "4711.pdf"), server.PdfBytes("4711"));
  // Two requests: the UTF-8 login is refused, then the Latin-1 one is accepted.
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_THAT(PdfFolderFiles(), ElementsAre("4711.pdf"));
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(PdfDownload, AStalledDownloadIsAbortedAndLeavesNoFile) {
  server.SetPdf("big", std::string(256 * 1024, 'P'));
  server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Stall, .delayMs = 20000});
  // The client takes its transport as a shared pointer, so a test can hand it one built with
  // timeouts other than the defaults.
  ServiceClient client(app, std::make_shared<CurlTransport>(CurlTimeouts{60, 1}));
  EXPECT_EQ(client.DownloadPdf("big.pdf"), "");
  EXPECT_THAT(LogMessages().at(0), HasSubstr("too slow"));
  EXPECT_TRUE(PdfFolderFiles().empty());
}

TEST_F(PdfDownload, AMissingFolderIsASaveFailure) {
  app.cfg.pdfFolder = (pdfDir / "absent").string();
  ServiceClient client(app);
  EXPECT_EQ(client.DownloadPdf("4711.pdf"), "");
  const auto log = LogMessages();
  // A save failure logs one line and no URL line, since the request itself succeeded.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], StartsWith("Failure in GetPDF, saving file: cannot create a file in " + app.cfg.pdfFolder));
}

TEST_F(PdfDownload, UnreachableServiceSavesNothing) {
  // Nothing listens on this port, so the connection fails before any answer arrives.
  app.cfg.pdfDownloadUrl = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/webservice/download/pdf";
  ServiceClient client(app);
  EXPECT_EQ(client.DownloadPdf("4711.pdf"), "");
  EXPECT_THAT(LogMessages(), ElementsAre(StartsWith("Failure in GetPDF, next to sending request: "),
                                         "Corresponding URL: " + app.cfg.pdfDownloadUrl + "/4711"));
  EXPECT_TRUE(PdfFolderFiles().empty());
}

}  // namespace
}  // namespace orvana::test
