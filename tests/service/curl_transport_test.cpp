// The libcurl transport on its own: status and body, answer caps, a sink
// that stops the transfer, and the shared connection cache.
#include <gmock/gmock.h>

#include "service/curl_transport.h"
#include "service_fixture.h"

namespace orvana::test {
namespace {

using ::testing::HasSubstr;

class CurlTransportTest : public ServiceFixture {
 protected:
  HttpRequest Request(const std::string& url, std::size_t cap = 64u << 20) const {
    HttpRequest r;
    r.url = url + "?" + Query();
    r.headers = {{"Authorization", "Basic " + Base64Encode(std::string(kUser) + ":" + kPassword)}};
    r.userAgent = "agent/1";
    r.maxBodyBytes = cap;
    return r;
  }
  CurlTransport transport;
};

TEST_F(CurlTransportTest, StatusAndBodyArriveAsSent) {
  server.SetRawAnswer(standin::Route::Ticker, "{\"x\":\"\xC3\xA4\"}\r\n", 418);
  const HttpResponse r = transport.Get(Request(server.TickerUrl()));
  EXPECT_FALSE(r.transportError);
  EXPECT_EQ(r.status, 418);
  EXPECT_EQ(r.body, "{\"x\":\"\xC3\xA4\"}\r\n");
  EXPECT_EQ(server.Requests().at(0).userAgent, "agent/1");
}

TEST_F(CurlTransportTest, AnswersPastTheCapAreRefused) {
  for (bool chunked : {false, true}) {
    server.SetFault(standin::Route::Ticker,
                    {.kind = standin::Fault::Huge, .bytes = 300000, .chunked = chunked, .times = 1});
    std::size_t seen = 0;
    const HttpResponse r = transport.Get(Request(server.TickerUrl(), 100000), [&](const char*, std::size_t n) {
      seen += n;
      return true;
    });
    EXPECT_TRUE(r.transportError) << chunked;
    EXPECT_THAT(r.errorDescription, HasSubstr("larger than 100000 bytes")) << chunked;
    EXPECT_LE(seen, 100000u);
  }
  // Exactly at the cap is fine.
  server.SetFault(standin::Route::Ticker, {.kind = standin::Fault::Huge, .bytes = 100000, .times = 1});
  const HttpResponse r = transport.Get(Request(server.TickerUrl(), 100000));
  EXPECT_FALSE(r.transportError) << r.errorDescription;
  EXPECT_EQ(r.body.size(), 100000u);
}

TEST_F(CurlTransportTest, ASinkThatRefusesStopsTheTransfer) {
  server.SetPdf("p", std::string(1 << 20, 'P'));
  std::size_t calls = 0;
  const HttpResponse r = transport.Get(Request(server.DownloadUrl() + "/p"), [&](const char*, std::size_t) {
    ++calls;
    return false;
  });
  EXPECT_TRUE(r.transportError);
  EXPECT_EQ(calls, 1u);
  EXPECT_FALSE(r.errorDescription.empty());
}

// A peer that sends a byte now and then never trips the stall limit; the
// overall deadline and a close asked for end the transfer all the same.
TEST_F(CurlTransportTest, ATrickleEndsAtTheDeadlineOrWhenTheProgramCloses) {
  server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Trickle, .delayMs = 200, .bytes = 1u << 20});
  HttpRequest r = Request(server.DownloadUrl() + "/p");
  r.deadlineSeconds = 2;
  HttpResponse out = transport.Get(r);
  EXPECT_TRUE(out.transportError);
  EXPECT_THAT(out.errorDescription, HasSubstr("timed out"));

  CloseRequest closing;
  r.deadlineSeconds = 0;
  r.closing = &closing;
  std::size_t received = 0;
  out = transport.Get(r, [&](const char*, std::size_t n) {
    // Asked for while the transfer is running, as the signal handler does.
    if ((received += n) >= 2) closing.Request();
    return true;
  });
  EXPECT_TRUE(out.transportError);
  EXPECT_EQ(out.errorDescription, kClosingAbort);
  EXPECT_LT(received, 20u);
}

TEST_F(CurlTransportTest, ConsecutiveRequestsReuseTheConnection) {
  transport.Get(Request(server.TickerUrl()));
  EXPECT_EQ(transport.LastNewConnections(), 1);
  // A second transport object shares the same process-wide cache.
  CurlTransport other;
  other.Get(Request(server.TickerWeekUrl()));
  EXPECT_EQ(other.LastNewConnections(), 0);
  transport.Get(Request(server.DownloadUrl() + "/1"));
  EXPECT_EQ(transport.LastNewConnections(), 0);
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(CurlTransportTest, TlsSessionsAndConnectionsAreReusedToo) {
  standin::StandinServer tls({.https = true});
  ASSERT_TRUE(tls.Start()) << tls.LastError();
  tls.SetCredentials(kUser, kPassword, kApiKey);
  ScopedEnv trust("ORVANA_CA_FILE", tls.CaFile());
  for (int i = 0; i < 3; ++i) {
    const HttpResponse r = transport.Get(Request(tls.TickerUrl()));
    ASSERT_FALSE(r.transportError) << r.errorDescription;
    EXPECT_EQ(r.status, 200);
  }
  EXPECT_EQ(tls.ConnectionCount(), 1);
}

TEST_F(CurlTransportTest, OnlyHttpAndHttpsAreSpoken) {
  const HttpResponse r = transport.Get(Request("file:///etc/passwd"));
  EXPECT_TRUE(r.transportError);
  EXPECT_TRUE(r.body.empty());
}

}  // namespace
}  // namespace orvana::test
