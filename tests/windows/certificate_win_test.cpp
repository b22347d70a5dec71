// Why WinHTTP refused a certificate, named as the libcurl build names it.
// scripts/windows-tests.sh makes a throw-away CA and leaf certificates with
// openssl (expired, for another host, from a second CA) and serves each from
// a stand-in over HTTPS. Wine's root store takes no additions, so no test CA
// is trusted here: every case is untrusted as well, and the expired and the
// wrong-host leaf must name their own fault beside it. Each names the
// authority that issued it, as an inspecting proxy's would be named.
#include <cstdlib>
#include <string>
#include <vector>

#include "wine_fixture.h"
// After the fixture, which settles the Windows header's A/W names.
#include "service/http_transport.h"

namespace orvana::wintest {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The authorities scripts/windows-tests.sh made.
constexpr const char* kTestCa = "CN=OrvanaIF throw-away test CA";
constexpr const char* kOtherCa = "CN=OrvanaIF untrusted test CA";

class CertificateWin : public WineFixture {};

TEST_F(CertificateWin, TheCauseOfARefusedCertificateIsNamed) {
  if (IsSkipped()) return;
  struct Case {
    const char* url;
    std::vector<std::string> named;
    std::vector<std::string> notNamed;
    const char* issuer;
  };
  const Case cases[] = {
      {"ORVANA_TLS_EXPIRED_URL", {"expired", "untrusted or self-signed"}, {"wrong host name"}, kTestCa},
      {"ORVANA_TLS_WRONGHOST_URL", {"wrong host name", "untrusted or self-signed"}, {"expired"}, kTestCa},
      {"ORVANA_TLS_UNTRUSTED_URL", {"untrusted or self-signed"}, {"expired", "wrong host name"}, kOtherCa},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string base = Env(c.url);
    ASSERT_FALSE(base.empty()) << c.url << " comes from scripts/windows-tests.sh";
    HttpRequest r;
    r.url = base + "/webservice/api/v1/recordings/ticker";
    r.userAgent = std::string("OrvanaIF certificate test ") + c.url;
    const HttpResponse answer = DefaultHttpTransport()->Get(r);
    ASSERT_TRUE(answer.transportError);
    const std::string& d = answer.errorDescription;
    EXPECT_EQ(d.rfind("The server's certificate was refused: ", 0), 0u) << d;
    for (const auto& n : c.named) EXPECT_NE(d.find(n), std::string::npos) << n << " in " << d;
    for (const auto& n : c.notNamed) EXPECT_EQ(d.find(n), std::string::npos) << n << " in " << d;
    const std::string issued = std::string(", issued by ") + c.issuer;
    EXPECT_TRUE(d.size() >= issued.size() && d.compare(d.size() - issued.size(), issued.size(), issued) == 0) << d;
  }
}

}  // namespace
}  // namespace orvana::wintest
