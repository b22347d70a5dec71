// The request frame as the service sees it, and the ticker and timespan
// operations with their answers and log lines, against the stand-in.
#include <gmock/gmock.h>

#include "service/curl_transport.h"
#include "service/service_text.h"
#include "service_fixture.h"

namespace orvana::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class TickerTimespan : public ServiceFixture {};

std::vector<std::string> HeaderNames(const standin::ReceivedRequest& r) {
  std::vector<std::string> names;
  for (const auto& h : r.headers) names.push_back(h.first);
  return names;
}

std::string Header(const standin::ReceivedRequest& r, const std::string& name) {
  for (const auto& h : r.headers)
    if (h.first == name) return h.second;
  return "<absent>";
}

TEST_F(TickerTimespan, TickerSendsTheExactFrame) {
  server.AddGenerated({});
  ServiceClient client(app);
  const std::string answer = client.GetTicker(false);

  ASSERT_EQ(server.Requests().size(), 1u);
  const auto r = server.Requests()[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/webservice/api/v1/recordings/ticker?" + Query());
  EXPECT_EQ(r.userAgent, "OrvanaIF HTTP 1.0.2");
  EXPECT_EQ(Header(r, "Content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(Header(r, "Authorization"), "Basic cHJheGlzOmdlaGVpbQ==");
  // The user agent replaces the default one; the two set headers keep their order.
  auto names = HeaderNames(r);
  EXPECT_EQ(std::count(names.begin(), names.end(), "User-Agent"), 1);
  auto ct = std::find(names.begin(), names.end(), "Content-type");
  auto auth = std::find(names.begin(), names.end(), "Authorization");
  EXPECT_TRUE(ct < auth);

  EXPECT_THAT(answer, StartsWith("{\"result\":{\"state\":200,\"msg\":\"OK\",\"data\":[{\"recording\""));
  EXPECT_THAT(answer, HasSubstr("Thermodesinfektor K\xC3\xBC" "che"));
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(TickerTimespan, WeekVariantUsesItsOwnUrl) {
  ServiceClient client(app);
  EXPECT_THAT(client.GetTicker(true), StartsWith("{\"result\":{\"state\":200"));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].target, "/webservice/api/v1/recordings/ticker/week?" + Query());
}

TEST_F(TickerTimespan, EmptyCredentialsSendTheColonAlone) {
  app.cfg.userName.clear();
  app.cfg.password.clear();
  ServiceClient client(app);
  const std::string answer = client.GetTicker(false);
  EXPECT_EQ(Header(server.Requests().at(0), "Authorization"), "Basic Og==");
  // The stand-in refuses them; the refusal is the caller's to judge.
  EXPECT_THAT(answer, HasSubstr("\"state\":401"));
  EXPECT_THAT(LogMessages(), ElementsAre("Failure in getting Ticker, request Status <> 200: " + answer,
                                         "Corresponding URL: " + server.TickerUrl(),
                                         "HTTP answer to Ticker: 401 Unauthorized"));
}

TEST_F(TickerTimespan, LongCredentialsStayOnOneLine) {
  const std::string user(120, 'u');
  const std::string password = "Pa\xC3\x9Fwort-" + std::string(100, 'p');  // "ß" is two bytes in UTF-8
  app.cfg.userName = user;
  app.cfg.password = password;
  server.SetCredentials(user, password, kApiKey);
  ServiceClient client(app);
  EXPECT_THAT(client.GetTicker(false), HasSubstr("\"state\":200"));
  const std::string auth = Header(server.Requests().at(0), "Authorization");
  EXPECT_EQ(auth.find('\n'), std::string::npos);
  EXPECT_EQ(auth.size(), 6 + (120 + 1 + 109 + 2) / 3 * 4);
}

// A login with an umlaut goes out as UTF-8; a server that compares
// ISO-8859-1 bytes refuses that, and the second try with those bytes passes.
TEST_F(TickerTimespan, ALoginOutsideAsciiIsSentAsUtf8ThenAsLatin1) {
  struct Case {
    const char* what;
    std::string password;
    standin::LoginEncoding server;
    std::vector<std::string> sent;  // the Authorization headers, in order
    bool accepted;
  };
  const std::string umlaut = "M\xC3\xBCller-24";
  const Case cases[] = {
      {"UTF-8 server", umlaut, standin::LoginEncoding::Utf8, {"Basic " + Base64Encode("praxis:" + umlaut)}, true},
      {"ISO-8859-1 server", umlaut, standin::LoginEncoding::Latin1,
       {"Basic " + Base64Encode("praxis:" + umlaut), "Basic " + Base64Encode("praxis:M\xFCller-24")}, true},
      {"ASCII login: one try only", "geheim", standin::LoginEncoding::Latin1, {"Basic cHJheGlzOmdlaGVpbQ=="}, true},
      {"wrong password: refused after both", umlaut, standin::LoginEncoding::Utf8,
       {"Basic " + Base64Encode("praxis:" + umlaut), "Basic " + Base64Encode("praxis:M\xFCller-24")}, false},
      // The euro sign has no ISO-8859-1 byte: a second try could only send a substitute.
      {"beyond ISO-8859-1: no second try", "\xE2\x82\xAC-24", standin::LoginEncoding::Latin1,
       {"Basic " + Base64Encode("praxis:\xE2\x82\xAC-24")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(std::filesystem::path(app.cfg.dataFolder) / "Log.txt");
    server.ClearRequests();
    app.cfg.password = c.password;
    server.SetCredentials(kUser, c.accepted ? c.password : "other", kApiKey);
    server.SetLoginEncoding(c.server);
    ServiceClient client(app);
    const std::string answer = client.GetTicker(false);
    std::vector<std::string> sent;
    for (const auto& r : server.Requests()) sent.push_back(Header(r, "Authorization"));
    EXPECT_EQ(sent, c.sent);
    if (c.accepted) {
      EXPECT_THAT(answer, HasSubstr("\"state\":200"));
      EXPECT_TRUE(LogMessages().empty());
    } else {
      EXPECT_THAT(answer, HasSubstr("\"state\":401"));
      EXPECT_THAT(LogMessages(), ElementsAre("Failure in getting Ticker, request Status <> 200: " + answer,
                                             "Corresponding URL: " + server.TickerUrl(),
                                             "HTTP answer to Ticker: 401 Unauthorized"));
    }
    EXPECT_THAT(LogText(), Not(HasSubstr("M\xC3\xBCller")));
  }
}

struct StatusCase {
  int status;
  std::string body;
  std::string note;  // the line that names the status
};

TEST_F(TickerTimespan, StatusOtherThan200ReturnsTheBodyAndLogsTwoLines) {
  const StatusCase cases[] = {
      {404, "{\"result\":{\"state\":0,\"msg\":\"not here\"}}", "404 Not Found"},
      {500, "{\"result\":{\"state\":0,\"msg\":\"Internal error\",\"data\":[]}}", "500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(std::filesystem::path(app.cfg.dataFolder) / "Log.txt");
    server.SetFault(standin::Route::Any, {standin::Fault::Status, c.status, c.body});
    ServiceClient client(app);
    EXPECT_EQ(client.GetTicker(false), c.body);
    EXPECT_EQ(client.GetTimespan("20201118", "20201125"), c.body);
    EXPECT_THAT(LogMessages(),
                ElementsAre("Failure in getting Ticker, request Status <> 200: " + c.body,
                            "Corresponding URL: " + server.TickerUrl(), "HTTP answer to Ticker: " + c.note,
                            "Failure in getting Timespan, request Status <> 200: " + c.body,
                            "Corresponding URL: " + server.TimespanUrl() + "/20201118/20201125",
                            "HTTP answer to Timespan: " + c.note))
        << c.status;
  }
}

// What the body does not show: the status and its reason, where a redirect
// pointed, when to come back, and a content type that is not JSON.
TEST_F(TickerTimespan, TheStatusLineNamesWhatTheBodyDoesNotShow) {
  struct Case {
    const char* what;
    standin::FaultSpec fault;
    std::string note;
  };
  const Case cases[] = {
      {"503 without a body", {.kind = standin::Fault::Status, .status = 503, .noBody = true, .retryAfter = "120"},
       "HTTP answer to Ticker: 503 Service Unavailable, Retry-After: 120, content type none"},
      {"301 to another host",
       {.kind = standin::Fault::Status, .status = 301, .body = "<html>moved</html>",
        .location = "https://elsewhere.example/login?api_key=" + std::string(kApiKey) + "&x=1"},
       "HTTP answer to Ticker: 301 Moved Permanently, redirect not followed, Location: "
       "https://elsewhere.example/login"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(std::filesystem::path(app.cfg.dataFolder) / "Log.txt");
    server.SetFault(standin::Route::Any, c.fault);
    ServiceClient client(app);
    const std::string answer = client.GetTicker(false);
    EXPECT_THAT(LogMessages(), ElementsAre("Failure in getting Ticker, request Status <> 200: " + answer,
                                           "Corresponding URL: " + server.TickerUrl(), c.note));
  }
}

TEST_F(TickerTimespan, AnswersThatAreNotJsonPassUnchangedAndTheirTypeIsNamed) {
  ServiceClient client(app);
  server.SetFault(standin::Route::Ticker, {standin::Fault::Empty});
  EXPECT_EQ(client.GetTicker(false), "");
  server.SetFault(standin::Route::Ticker, {standin::Fault::Garbage});
  EXPECT_THAT(client.GetTicker(false), StartsWith("<html>"));
  server.SetFault(standin::Route::Ticker, {standin::Fault::GzipUnasked});
  EXPECT_THAT(client.GetTicker(false), StartsWith("\x1F\x8B"));
  EXPECT_THAT(LogMessages(),
              ElementsAre("HTTP answer to Ticker: 200 OK, content type application/json; charset=utf-8",
                          "HTTP answer to Ticker: 200 OK, content type text/html",
                          "HTTP answer to Ticker: 200 OK, content type application/json; charset=utf-8"));
}

TEST_F(TickerTimespan, OneLeadingByteOrderMarkIsSkipped) {
  server.AddGenerated({.count = 2});
  ServiceClient client(app);
  const std::string plain = client.GetTicker(false);
  server.SetFault(standin::Route::Any, {standin::Fault::Bom});
  EXPECT_EQ(client.GetTicker(false), plain);
  EXPECT_EQ(client.GetTimespan("20201101", "20201201").substr(0, 10), "{\"result\":");
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(TickerTimespan, CompressedAnswersAreAskedForAndDecoded) {
  server.AddGenerated({.count = 40});
  ServiceClient client(app);
  const std::string answer = client.GetTicker(false);
  // The stand-in compresses JSON for any client that accepts it.
  EXPECT_THAT(Header(server.Requests().at(0), "Accept-Encoding"), HasSubstr("gzip"));
  EXPECT_THAT(answer, StartsWith("{\"result\":{\"state\":200"));
  EXPECT_EQ(ParseAnswer(answer).IsDictionary(), true);
}

TEST_F(TickerTimespan, UnreachableServiceGivesTheTransportError) {
  app.cfg.tickerUrl = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/webservice/api/v1/recordings/ticker";
  ServiceClient client(app);
  const std::string answer = client.GetTicker(false);
  EXPECT_THAT(answer, HasSubstr("onnect"));
  EXPECT_THAT(LogMessages(), ElementsAre("Failure in getting Ticker, next to sending request: " + answer,
                                         "Corresponding URL: " + app.cfg.tickerUrl));
}

// The transfer keeps apart what came and why nothing came; the text shown
// for it is the one or the other.
TEST_F(TickerTimespan, ATransferSaysHowItEndedWhatCameAndWhyNothingCame) {
  ServiceClient client(app);
  const TextTransfer answered = client.FetchTicker(false);
  EXPECT_EQ(answered.end, TransferEnd::Done);
  EXPECT_TRUE(answered.error.empty());
  EXPECT_EQ(answered.Shown(), answered.body);

  server.SetFault(standin::Route::Any, {standin::Fault::Status, 503, "{}"});
  const TextTransfer refused = client.FetchTicker(false);
  EXPECT_EQ(refused.end, TransferEnd::ServerError);
  EXPECT_EQ(refused.body, "{}");
  EXPECT_TRUE(refused.error.empty());

  app.cfg.tickerUrl = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/webservice/api/v1/recordings/ticker";
  const TextTransfer unreached = client.FetchTicker(false);
  EXPECT_EQ(unreached.end, TransferEnd::Unreached);
  EXPECT_TRUE(unreached.body.empty());
  EXPECT_THAT(unreached.error, HasSubstr("onnect"));
  EXPECT_EQ(unreached.Shown(), unreached.error);

  const TextTransfer noDays = client.FetchTimespan("", "20201123");
  EXPECT_EQ(noDays.end, TransferEnd::OtherStatus);
  EXPECT_EQ(noDays.Shown(), "");
}

TEST_F(TickerTimespan, CrLfPairsLeaveTheUrlLine) {
  app.cfg.timespanUrl = server.TimespanUrl() + "\r\n";
  ServiceClient client(app);
  const std::string answer = client.GetTimespan("20201118", "20201125");
  EXPECT_FALSE(answer.empty());
  const auto log = LogMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Failure in getting Timespan, next to sending request: " + RemoveCrLf(answer));
  EXPECT_EQ(log[1], "Corresponding URL: " + server.TimespanUrl() + "/20201118/20201125");
}

TEST_F(TickerTimespan, TimespanAsksForTheDays) {
  server.AddGenerated({.count = 9, .days = 3, .firstDay = "2020-11-17"});
  ServiceClient client(app);
  const std::string answer = client.GetTimespan("20201118", "20201119");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].target, "/webservice/api/v1/recordings/timespan/20201118/20201119?" + Query());
  EXPECT_THAT(answer, HasSubstr("\"start\":\"2020-11-18 "));
  EXPECT_THAT(answer, Not(HasSubstr("\"start\":\"2020-11-17 ")));
  EXPECT_THAT(answer, Not(HasSubstr("\"start\":\"2020-11-19 ")));
}

TEST_F(TickerTimespan, TimespanWithoutADateSendsNothing) {
  ServiceClient client(app);
  EXPECT_EQ(client.GetTimespan("20201118", ""), "");
  EXPECT_EQ(client.GetTimespan("", "20201125"), "");
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(TickerTimespan, ConsecutiveRequestsReuseOneConnection) {
  ServiceClient client(app);
  client.GetTicker(false);
  client.GetTicker(true);
  client.GetTimespan("20201118", "20201125");
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(TickerTimespan, TheLogNeverCarriesTheQuery) {
  ServiceClient client(app);
  server.SetFault(standin::Route::Any, {standin::Fault::Status, 500});
  client.GetTicker(false);
  client.GetTimespan("20201118", "20201125");
  client.DownloadPdf("4711.pdf");
  server.Stop();
  client.GetTicker(true);
  client.DownloadPdf("4711.pdf");
  const std::string log = LogText();
  EXPECT_EQ(LogMessages().size(), 13u);
  EXPECT_THAT(log, Not(HasSubstr("api_key")));
  EXPECT_THAT(log, Not(HasSubstr(kApiKey)));
  EXPECT_THAT(log, Not(HasSubstr("timezone=")));
}

TEST_F(TickerTimespan, AnOversizedAnswerIsAFailure) {
  // Just past the 64 MiB limit for answers read as text.
  server.SetFault(standin::Route::Ticker, {.kind = standin::Fault::Huge, .bytes = (std::size_t{64} << 20) + 1});
  ServiceClient client(app);
  const std::string answer = client.GetTicker(false);
  EXPECT_THAT(answer, HasSubstr("larger than 67108864 bytes"));
  EXPECT_THAT(LogMessages(), ElementsAre("Failure in getting Ticker, next to sending request: " + answer,
                                         "Corresponding URL: " + server.TickerUrl()));
}

TEST_F(TickerTimespan, AStalledAnswerIsAborted) {
  server.SetFault(standin::Route::Ticker, {.kind = standin::Fault::Stall, .delayMs = 20000});
  ServiceClient client(app, std::make_shared<CurlTransport>(CurlTimeouts{60, 1}));
  const std::string answer = client.GetTicker(false);
  EXPECT_THAT(answer, HasSubstr("too slow"));
  EXPECT_THAT(LogMessages().at(0), StartsWith("Failure in getting Ticker, next to sending request: "));
}

TEST_F(TickerTimespan, SelfSignedCertificateIsRefusedUnlessTrusted) {
  standin::StandinServer tls({.https = true});
  ASSERT_TRUE(tls.Start()) << tls.LastError();
  tls.SetCredentials(kUser, kPassword, kApiKey);
  Configure(tls);
  ServiceClient client(app);
  {
    ScopedEnv noExtraCa("ORVANA_CA_FILE", "");
    const std::string refused = client.GetTicker(false);
    EXPECT_THAT(refused, HasSubstr("certificate"));
    EXPECT_THAT(LogMessages().at(0), StartsWith("Failure in getting Ticker, next to sending request: "));
    EXPECT_TRUE(tls.Requests().empty());
  }
  ScopedEnv trust("ORVANA_CA_FILE", tls.CaFile());
  EXPECT_THAT(client.GetTicker(false), StartsWith("{\"result\":{\"state\":200"));
  ASSERT_EQ(tls.Requests().size(), 1u);
  EXPECT_EQ(tls.Requests()[0].userAgent, "OrvanaIF HTTP 1.0.2");
}

}  // namespace
}  // namespace orvana::test
