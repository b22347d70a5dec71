// The program behind an authenticating proxy: a real squid with Basic
// authentication, started here on loopback, in front of the stand-in. The
// proxy's user and password travel in the proxy URL (http_proxy,
// https_proxy); a wrong password, or a proxy that is not there, is a failure
// whose line names the proxy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "e2e_support.h"
#include "support/loopback_port.h"

namespace orvana::e2e {
namespace {

using test::UnusedPort;

// Fixed tool paths; Start reports them missing instead of failing obscurely.
constexpr const char* kSquid = "/usr/sbin/squid";
constexpr const char* kHtpasswd = "/usr/bin/htpasswd";
// Proxy login used both for htpasswd and for the URLs; the test checks below that its password
// never reaches the log.
constexpr const char* kProxyUser = "praxis-proxy";
constexpr const char* kProxyPassword = "Sq-7x!pw";


// Tries one TCP connect to the loopback port; it succeeds once something listens there. Each call
// opens and closes its own socket.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// squid in the foreground with a configuration of its own in a temporary
// folder. Run as root (as in CI), squid works as its own user "proxy", so
// the folder is one that user can read.
class Squid {
 public:
  // SIGINT lets squid stop; given shutdown_lifetime 0 it should not linger, and Kill follows if
  // Wait reports -1 after ten seconds. The folder is removed through an error_code overload, so a
  // failure cannot throw from the destructor.
  ~Squid() {
    if (process_.Running()) {
      process_.Signal(SIGINT);
      if (process_.Wait(10s) == -1) process_.Kill();
    }
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // "" or what went wrong.
  std::string Start() {
    // Returns a reason instead of asserting, so SetUp prints it as the mismatch against "".
    if (::access(kSquid, X_OK) != 0 || ::access(kHtpasswd, X_OK) != 0)
      return "squid or htpasswd is not installed (scripts/install-deps.sh installs squid and apache2-utils)";
    // mkdtemp replaces the XXXXXX and creates the folder, with owner-only access until the chmod
    // below.
    char name[] = "/tmp/orvana-squid-XXXXXX";
    if (!::mkdtemp(name)) return "no temporary folder";
    dir_ = name;
    ::chmod(name, 0755);
    // -b takes the password from the command line and -c creates the file.
    Process htpasswd;
    if (!htpasswd.Start({kHtpasswd, "-bc", (dir_ / "passwd").string(), kProxyUser, kProxyPassword}, {},
                        dir_ / "htpasswd.txt") ||
        htpasswd.Wait(20s) != 0)
      return "htpasswd failed: " + test::ReadFile(dir_ / "htpasswd.txt");
    ::chmod((dir_ / "passwd").c_str(), 0644);
    // Creates the log empty and opens it to all, so squid can write it when it runs as its own
    // user.
    std::ofstream(dir_ / "cache.log").flush();
    ::chmod((dir_ / "cache.log").c_str(), 0666);
    // The port is chosen before the configuration is written, since the configuration names it.
    port_ = UnusedPort();
    // Only logged-in clients pass and nothing is cached; the log, pid and core files stay in the
    // temporary folder, and shutdown_lifetime 0 makes squid stop at once.
    std::ofstream(dir_ / "squid.conf")
        << "http_port 127.0.0.1:" << port_ << "\n"
        << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << (dir_ / "passwd").string() << "\n"
        << "auth_param basic realm OrvanaIF test proxy\n"
        << "acl login proxy_auth REQUIRED\n"
        << "http_access allow login\n"
        << "http_access deny all\n"
        << "cache deny all\n"
        << "access_log none\n"
        << "cache_log " << (dir_ / "cache.log").string() << "\n"
        << "pid_filename " << (dir_ / "squid.pid").string() << "\n"
        << "coredump_dir " << dir_.string() << "\n"
        << "pinger_enable off\n"
        << "shutdown_lifetime 0 seconds\n";
    // -N keeps squid in the foreground, so process_ tracks squid itself.
    if (!process_.Start({kSquid, "-N", "-f", (dir_ / "squid.conf").string()}, {}, dir_ / "squid-output.txt"))
      return "squid could not be started";
    // The wait ends early if squid exits; the second Running check tells an exit from a listening
    // proxy.
    if (!WaitFor([&] { return Accepts(port_) || !process_.Running(); }, 30s) || !process_.Running())
      return "squid did not start: " + test::ReadFile(dir_ / "squid-output.txt") + test::ReadFile(dir_ / "cache.log");
    return "";
  }

  // The address without the login, as the program's log lines name the proxy.
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The login in userinfo form, the way http_proxy and https_proxy carry it.
  std::string UrlWith(const std::string& password) const {
    return std::string("http://") + kProxyUser + ":" + password + "@127.0.0.1:" + std::to_string(port_);
  }

 private:
  fs::path dir_;
  int port_ = 0;
  Process process_;
};

// The flag picks HTTP or HTTPS for the service; SetUp configures the program first, then starts
// squid.
class ThroughAProxy : public ::testing::Test {
 protected:
  explicit ThroughAProxy(bool https = false)
      : world(WorldOptions{.https = https, .recordings = 3, .seed = 7, .interval = 1}) {}
  void SetUp() override {
    ASSERT_EQ(world.Configure(), "");
    ASSERT_EQ(squid.Start(), "");
  }
  // One automatic request with this proxy for both schemes.
  void RunThrough(const std::string& proxyUrl) {
    Process p;
    // Both proxy variables point at the proxy, and empty no_proxy lists keep the loopback service
    // from being reached directly.
    ASSERT_TRUE(world.StartProgram(p, {{"ORVANA_EXIT_AFTER_REQUESTS", "1"},
                                       {"http_proxy", proxyUrl},
                                       {"https_proxy", proxyUrl},
                                       {"no_proxy", ""},
                                       {"NO_PROXY", ""}}));
    ASSERT_EQ(p.Wait(90s), 0) << test::ReadFile(world.OutputFile());
  }
  // Returns the log from entry from on; the min clamps a start past the end to an empty result.
  std::vector<std::string> LogFrom(std::size_t from) const {
    const auto all = LogMessages(world.LogFile());
    return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
  }

  World world;
  Squid squid;
};

// Used for checks that a failure line closes with the proxy-login note.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Header names compare without case; an absent header gives "".
std::string Header(const standin::ReceivedRequest& r, const std::string& name) {
  for (const auto& [n, v] : r.headers)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  return "";
}

TEST_F(ThroughAProxy, TheProxyUrlsLoginPassesAndAWrongOneIsNamed) {
  RunThrough(squid.UrlWith(kProxyPassword));
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 3);
  auto log = LogFrom(0);
  EXPECT_EQ(FindLog(log, "Failure in"), -1);
  // Every request went through squid, which names itself in Via.
  ASSERT_EQ(world.server.Requests().size(), 4u);
  for (const auto& r : world.server.Requests()) EXPECT_NE(Header(r, "Via").find("squid"), std::string::npos);

  // A new recording gives the failed run something it could have stored.
  world.server.AddRecording(MakeRecording(700001, "4711-700001"));
  const std::size_t from = log.size();
  RunThrough(squid.UrlWith("wrong-password"));
  log = LogFrom(from);
  const long failed = FindLog(log, "Failure in getting Ticker, request Status <> 200: ");
  ASSERT_GE(failed, 0);
  // The failure line must be followed by at least two more: the URL and the note on the answer.
  ASSERT_GE(log.size(), static_cast<std::size_t>(failed) + 3);
  // Which ticker was asked for depends on the store, so either URL is accepted.
  EXPECT_TRUE(log[failed + 1] == "Corresponding URL: " + world.server.TickerUrl() ||
              log[failed + 1] == "Corresponding URL: " + world.server.TickerWeekUrl())
      << log[failed + 1];
  const std::string& note = log[failed + 2];
  EXPECT_EQ(note.rfind("HTTP answer to Ticker: 407 Proxy Authentication Required, content type text/html", 0), 0u)
      << note;
  // The note names the proxy and says the login was sent.
  EXPECT_NE(note.find(", from the proxy " + squid.Address() + ", proxy login sent"), std::string::npos) << note;
  EXPECT_GE(FindLog(log, "Request (automatic) failure, no data received: "), 0);
  // Still three rows: the new recording was not stored.
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 3);
  // Checks the whole log, from both runs, for either password.
  for (const auto& m : LogMessages(world.LogFile())) {
    EXPECT_EQ(m.find(kProxyPassword), std::string::npos) << m;
    EXPECT_EQ(m.find("wrong-password"), std::string::npos) << m;
  }
}

TEST_F(ThroughAProxy, AProxyThatIsNotThereIsNamed) {
  // A port nobody listens on, so the connect to the proxy fails.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(UnusedPort());
  RunThrough(nowhere);
  const auto log = LogFrom(0);
  const long failed = FindLog(log, "Failure in getting Ticker, next to sending request: Connecting to the proxy " +
                                       nowhere + " failed (");
  ASSERT_GE(failed, 0) << test::ReadFile(world.LogFile());
  // An empty store asks for the week.
  EXPECT_EQ(log[failed + 1], "Corresponding URL: " + world.server.TickerWeekUrl());
}

// The same fixture with the service served over HTTPS.
class ThroughAProxyToHttps : public ThroughAProxy {
 protected:
  ThroughAProxyToHttps() : ThroughAProxy(true) {}
};

// Over HTTPS the proxy answers the tunnel request; its refusal is a failure
// before any answer of the service.
TEST_F(ThroughAProxyToHttps, TheTunnelPassesWithTheLoginAndItsRefusalIsNamed) {
  RunThrough(squid.UrlWith(kProxyPassword));
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 3);
  auto log = LogFrom(0);
  EXPECT_EQ(FindLog(log, "Failure in"), -1);

  const std::size_t from = log.size();
  world.server.AddRecording(MakeRecording(700001, "4711-700001"));
  RunThrough(squid.UrlWith("wrong-password"));
  log = LogFrom(from);
  // Over HTTPS the refusal arrives at the tunnel request, so the service never answers and the
  // line names the proxy and its status.
  EXPECT_GE(FindLog(log, "Failure in getting Ticker, next to sending request: The proxy " + squid.Address() +
                             " refused the request with 407 Proxy Authentication Required ("),
            0)
      << test::ReadFile(world.LogFile());
  // The general prefix finds the line, so its ending can be checked.
  const long sent = FindLog(log, "Failure in getting Ticker, next to sending request: ");
  ASSERT_GE(sent, 0);
  EXPECT_TRUE(EndsWith(log[sent], "), proxy login sent")) << log[sent];
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 3);

  // Without a login in the proxy URL the line says none is stored.
  const std::size_t next = LogFrom(0).size();
  // The bare address carries no login, so the refusal line must say none is stored.
  RunThrough(squid.Address());
  log = LogFrom(next);
  const long refused = FindLog(log, "Failure in getting Ticker, next to sending request: The proxy " + squid.Address());
  ASSERT_GE(refused, 0) << test::ReadFile(world.LogFile());
  EXPECT_TRUE(EndsWith(log[refused], "), no proxy login stored")) << log[refused];
}

}  // namespace
}  // namespace orvana::e2e
