// What WinHTTP puts on the wire for the request frame: captured by a bare
// loopback listener, byte for byte, so the header order, the user agent
// and the unescaped query can be checked exactly.
#include <atomic>
#include <string>
#include <thread>

#include "app/app_context.h"
#include "app/clock.h"
#include "app/platform/platform_win.h"
#include "service/service_client.h"
// After the program's headers (see wine_fixture.h), before <windows.h>.
#include <winsock2.h>

#include "wine_fixture.h"

namespace orvana::wintest {
namespace {

// A listener on an ephemeral loopback port for one connection; port is set.
SOCKET ListenOnLoopback(int& port) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 1);
  int len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return listener;
}

// Accepts one connection, keeps the request head, answers a small body.
class HeadCatcher {
 public:
  HeadCatcher() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listener_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HeadCatcher() {
    closesocket(listener_);
    if (thread_.joinable()) thread_.join();
    WSACleanup();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string Head() {
    if (thread_.joinable()) thread_.join();
    return head_;
  }

 private:
  void Serve() {
    SOCKET s = accept(listener_, nullptr, nullptr);
    if (s == INVALID_SOCKET) return;
    char buf[4096];
    while (head_.find("\r\n\r\n") == std::string::npos) {
      const int n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      head_.append(buf, n);
    }
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    send(s, reply.data(), static_cast<int>(reply.size()), 0);
    shutdown(s, SD_SEND);
    closesocket(s);
  }

  bool stall_ = false;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread thread_;
  std::string head_;
};

TEST(RequestHeadWin, TickerFrameGoesOutAsTheServiceExpectsIt) {
  HeadCatcher catcher;
  WinPlatform os;
  FixedClock clock{DateTime{2020, 11, 18, 7, 5, 9}};
  RecordingUi ui;
  AppContext app{os, clock, ui};
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH + 1, temp);
  app.cfg.dataFolder = temp;  // the frame's log lines land there
  app.cfg.timeZone = "Europe/Berlin";
  app.cfg.apiKey = "K";
  app.cfg.userName = "";
  app.cfg.password = "";
  app.cfg.tickerUrl = catcher.Url("/webservice/api/v1/recordings/ticker");

  EXPECT_EQ(ServiceClient(app).GetTicker(false), "{}");
  const std::string head = catcher.Head();
  EXPECT_EQ(head.rfind("GET /webservice/api/v1/recordings/ticker?timezone=Europe/Berlin&app=OrvanaIF&api_key=K"
                       "&app_version=1.0.2 HTTP/1.1\r\n",
                       0),
            0u)
      << head;
  EXPECT_NE(head.find("\r\nUser-Agent: OrvanaIF HTTP 1.0.2\r\n"), std::string::npos) << head;
  const auto type = head.find("\r\nContent-type: application/x-www-form-urlencoded\r\n");
  const auto auth = head.find("\r\nAuthorization: Basic Og==\r\n");  // Base64 of ":"
  ASSERT_NE(type, std::string::npos) << head;
  ASSERT_NE(auth, std::string::npos) << head;
  EXPECT_LT(type, auth) << head;
}

// Announces a large body, then sends a byte now and then: never slow enough
// for the receive time-out, never done. Or, told to stall, sends nothing
// more at all.
class Trickler {
 public:
  explicit Trickler(bool stall = false) : stall_(stall) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listener_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Trickler() {
    stop_ = true;
    closesocket(listener_);
    if (thread_.joinable()) thread_.join();
    WSACleanup();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/webservice/download/pdf/1"; }

 private:
  void Serve() {
    SOCKET s = accept(listener_, nullptr, nullptr);
    if (s == INVALID_SOCKET) return;
    char buf[4096];
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      const int n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, n);
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 1000000\r\n\r\n";
    send(s, reply.data(), static_cast<int>(reply.size()), 0);
    while (!stop_ && (stall_ || send(s, "x", 1, 0) == 1)) Sleep(100);
    closesocket(s);
  }

  bool stall_ = false;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(TransferLimitsWin, ATrickleEndsAtTheDeadline) {
  Trickler trickler;
  HttpRequest r;
  r.url = trickler.Url();
  r.userAgent = "OrvanaIni HTTP 1.0.2";
  r.deadlineSeconds = 1;
  const HttpResponse out = DefaultHttpTransport()->Get(r);
  EXPECT_TRUE(out.transportError);
  EXPECT_EQ(out.errorDescription, "The transfer took longer than 1 seconds; it was stopped");
}

TEST(TransferLimitsWin, ATrickleEndsWhenTheProgramCloses) {
  Trickler trickler;
  CloseRequest closing;
  HttpRequest r;
  r.url = trickler.Url();
  r.userAgent = "OrvanaIni HTTP 1.0.2";
  r.closing = &closing;
  std::size_t received = 0;
  const HttpResponse out = DefaultHttpTransport()->Get(r, [&](const char*, std::size_t n) {
    if ((received += n) >= 2) closing.Request();  // as the closing path does
    return true;
  });
  EXPECT_TRUE(out.transportError);
  EXPECT_EQ(out.errorDescription, kClosingAbort);
  EXPECT_LT(received, 20u);
}

// While the window's events run during a transfer, a close cuts short a read
// that waits on a silent peer, instead of waiting for the receive time-out.
TEST(TransferLimitsWin, AStalledTransferEndsWhenTheProgramClosesWhileEventsRun) {
  Trickler staller(/*stall=*/true);
  CloseRequest closing;
  HttpRequest r;
  r.url = staller.Url();
  r.userAgent = "OrvanaIni HTTP 1.0.2";
  r.closing = &closing;
  int ticks = 0;
  r.onProgress = [&] {
    if (++ticks == 3) closing.Request();  // a "Close" handled among the events
  };
  const HttpResponse out = DefaultHttpTransport()->Get(r);
  EXPECT_TRUE(out.transportError);
  EXPECT_EQ(out.errorDescription, kClosingAbort);
}

}  // namespace
}  // namespace orvana::wintest
