// What a refusal names so IT can tell who refused: a refused certificate's
// issuer (a TLS-inspecting proxy shows its own certificate authority), and
// whether a proxy's 407 came after the stored proxy login was sent.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "service/peer_name.h"
#include "service_fixture.h"
#include "support/canned_http_server.h"

namespace orvana::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A certificate authority of the test's own and a leaf for localhost it
// signed, made with the openssl tool; `openssl s_server` shows the leaf
// with the authority's certificate behind it, as an inspecting proxy does.
class InspectingTlsServer {
 public:
  explicit InspectingTlsServer(const std::filesystem::path& dir, const std::string& caSubject) {
    const std::string d = dir.string();
    const std::string made =
        "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -utf8" +
        " -subj '" + caSubject + "' -addext basicConstraints=critical,CA:TRUE" +
        " -addext keyUsage=critical,keyCertSign,cRLSign" +
        " && openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj /CN=localhost" +
        " -addext subjectAltName=DNS:localhost,IP:127.0.0.1" +
        " && openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out leaf.pem -days 1" +
        " -copy_extensions copy >openssl.txt 2>&1";
    if (std::system(made.c_str()) != 0) {
      error_ = "openssl could not make the certificates: " + ReadFile(dir / "openssl.txt");
      return;
    }
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::execlp("openssl", "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", (d + "/leaf.pem").c_str(),
               "-key", (d + "/leaf.key").c_str(), "-cert_chain", (d + "/ca.pem").c_str(), "-www", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // s_server names its port once it listens: "ACCEPT 127.0.0.1:<port>".
    std::FILE* said = ::fdopen(out[0], "r");
    char line[256];
    while (said && std::fgets(line, sizeof line, said)) {
      const std::string text = line;
      if (text.rfind("ACCEPT ", 0) == 0) {
        port_ = std::atoi(text.substr(text.rfind(':') + 1).c_str());
        break;
      }
    }
    if (said) std::fclose(said);
    if (port_ == 0) error_ = "openssl s_server did not start";
  }
  ~InspectingTlsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Error() const { return error_; }
  std::string Base() const { return "https://localhost:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

class RefusalNames : public ServiceFixture {
 protected:
  std::vector<std::string> TickerFailureLines() {
    ServiceClient client(app);
    client.GetTicker(false);
    return LogMessages();
  }
};

TEST_F(RefusalNames, ARefusedCertificateNamesItsIssuer) {
  struct Case {
    const char* subject;  // as openssl takes it, in certificate order
    const char* shown;    // most specific part first
  } cases[] = {
      {"/O=Acme Inspect/CN=Acme TLS Inspection CA", "CN=Acme TLS Inspection CA, O=Acme Inspect"},
      // Separators and letters outside US-ASCII arrive as written.
      {"/C=DE/O=Pr\xC3\xBC" "f, GmbH/CN=Pr\xC3\xBC" "f-CA", "CN=Pr\xC3\xBC" "f-CA, O=Pr\xC3\xBC" "f, GmbH, C=DE"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    InspectingTlsServer tls(env.MakeDir("tls" + std::to_string(n++)), c.subject);
    ASSERT_EQ(tls.Error(), "");
    app.cfg.tickerUrl = tls.Base() + "/webservice/api/v1/recordings/ticker";
    WriteFile(std::filesystem::path(app.cfg.dataFolder) / "Log.txt", "");
    ScopedEnv noExtraCa("ORVANA_CA_FILE", "");
    const auto log = TickerFailureLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], std::string("Failure in getting Ticker, next to sending request: SSL certificate problem: "
                                  "self-signed certificate in certificate chain, issued by ") +
                          c.shown);
  }
}

// The issuer is the peer's text: whatever it holds, the line stays one
// harmless line of bounded length.
TEST_F(RefusalNames, APeersNameIsTamed) {
  EXPECT_EQ(TamePeerName("CN=Proxy\r\nForged entry"), "CN=ProxyForged entry");
  EXPECT_EQ(TamePeerName("CN=a\tb\x7F" "c\xC2\x85" "d"), "CN=abcd");
  EXPECT_EQ(TamePeerName("CN=\xE2\x80\xAE" "fdp.exe"), "CN=fdp.exe");  // a right-to-left override
  EXPECT_EQ(TamePeerName("CN=\xFF\xC3"), "CN=??");
  EXPECT_EQ(TamePeerName("CN=Pr\xC3\xBC" "f"), "CN=Pr\xC3\xBC" "f");
  const std::string longName = TamePeerName("CN=" + std::string(500, 'x'));
  EXPECT_EQ(longName, "CN=" + std::string(kPeerNameMaxBytes - 3, 'x') + "...");
  // Not cut inside a letter.
  std::string umlauts = "CN=";
  for (int i = 0; i < 200; ++i) umlauts += "\xC3\xBC";
  const std::string cut = TamePeerName(umlauts);
  EXPECT_EQ(cut.substr(cut.size() - 5), "\xC3\xBC...");
  EXPECT_EQ(IssuedByNote(""), "");
  EXPECT_EQ(IssuedByNote("\r\n"), "");
}

// A proxy that asks for a Basic login and refuses whatever it gets. The
// first request goes without a login (libcurl learns the scheme from the
// 407), so a stored login shows as a second connection.
TEST_F(RefusalNames, AProxysRefusalSaysWhetherTheStoredLoginWasSent) {
  CannedHttpServer proxy({"HTTP/1.1 407 Proxy Authentication Required\r\n"
                          "Proxy-Authenticate: Basic realm=\"Praxis proxy\"\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n"});
  const std::string address = proxy.Base();
  const std::string withLogin = "http://praxis-proxy:Px-secret@" + address.substr(7);
  ScopedEnv noProxy("no_proxy", ""), noProxyUpper("NO_PROXY", "");
  const std::string note = "HTTP answer to Ticker: 407 Proxy Authentication Required, content type none, from the proxy " +
                           address;
  {
    ScopedEnv http("http_proxy", address);
    const auto log = TickerFailureLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], note + ", no proxy login stored");
    EXPECT_EQ(proxy.Connections(), 1);
  }
  WriteFile(std::filesystem::path(app.cfg.dataFolder) / "Log.txt", "");
  {
    ScopedEnv http("http_proxy", withLogin);
    const auto log = TickerFailureLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], note + ", proxy login sent");
    EXPECT_EQ(proxy.Connections(), 3);
    for (const auto& line : log) EXPECT_THAT(line, Not(HasSubstr("Px-secret")));
  }
}

}  // namespace
}  // namespace orvana::test
