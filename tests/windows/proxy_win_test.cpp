// WinHTTP through the proxy the user set in the Internet settings: a real
// proxy (tinyproxy, started by the test script on loopback) in front of the
// stand-in. ORVANA_PROXY is its host:port, ORVANA_PROXY_LOG its log file.
#include <cstdlib>
#include <string>

#include "wine_fixture.h"
// After the fixture, which settles the Windows header's A/W names.
#include <wincred.h>

#include "app/platform/text_win.h"
#include "service/http_transport.h"
#include "service/proxy_login_win.h"
#include "service/user_proxy_win.h"

namespace orvana::wintest {
namespace {

constexpr const char* kInternetSettings = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The user's settings as the Windows settings page stores them: the plain
// values and the connection blob that WinHTTP reads.
void SetUserProxy(const std::string& proxy, const std::string& bypass) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  const DWORD enable = proxy.empty() ? 0 : 1;
  RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof(enable));
  RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(proxy.c_str()),
                 static_cast<DWORD>(proxy.size() + 1));
  RegSetValueExA(key, "ProxyOverride", 0, REG_SZ, reinterpret_cast<const BYTE*>(bypass.c_str()),
                 static_cast<DWORD>(bypass.size() + 1));
  RegCloseKey(key);

  std::string blob;
  auto dword = [&](DWORD v) { blob.append(reinterpret_cast<const char*>(&v), 4); };
  dword(0x46);                        // the settings format
  dword(0);                           // change counter
  dword(proxy.empty() ? 1 : 1 | 2);   // direct, plus a fixed proxy
  dword(static_cast<DWORD>(proxy.size()));
  blob += proxy;
  dword(static_cast<DWORD>(bypass.size()));
  blob += bypass;
  dword(0);                           // no auto-config script
  blob.append(32, '\0');
  RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kInternetSettings) + "\\Connections").c_str(), 0, nullptr, 0,
                  KEY_WRITE, nullptr, &key, nullptr);
  RegSetValueExA(key, "DefaultConnectionSettings", 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                 static_cast<DWORD>(blob.size()));
  RegCloseKey(key);
}

// The Basic login for a proxy, as IT stores it with
// "cmdkey /generic:OrvanaIF/proxy /user:... /pass:...".
void StoreProxyLogin(const std::wstring& user, const std::wstring& password) {
  CREDENTIALW c{};
  c.Type = CRED_TYPE_GENERIC;
  c.TargetName = const_cast<wchar_t*>(kProxyCredentialTarget);
  c.UserName = const_cast<wchar_t*>(user.c_str());
  c.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password.data()));
  c.CredentialBlobSize = static_cast<DWORD>(password.size() * sizeof(wchar_t));
  c.Persist = CRED_PERSIST_LOCAL_MACHINE;
  ASSERT_TRUE(CredWriteW(&c, 0)) << GetLastError();
}

void ForgetProxyLogin() { CredDeleteW(kProxyCredentialTarget, CRED_TYPE_GENERIC, 0); }

class ProxyLoginStore : public WineFixture {
 protected:
  void TearDown() override {
    ForgetProxyLogin();
    WineFixture::TearDown();
  }
};

TEST_F(ProxyLoginStore, TheLoginIsReadFromTheCredentialStoreUnderItsTargetName) {
  if (IsSkipped()) return;
  ForgetProxyLogin();
  EXPECT_FALSE(ReadStoredProxyLogin().has_value());
  StoreProxyLogin(L"PRAXIS\\empfang", L"P\u00e4sswort-24");
  const auto login = ReadStoredProxyLogin();
  ASSERT_TRUE(login.has_value());
  EXPECT_TRUE(login->user == L"PRAXIS\\empfang");
  EXPECT_TRUE(login->password == L"P\u00e4sswort-24");
}

class UserProxy : public WineFixture {
 protected:
  void SetUp() override {
    WineFixture::SetUp();
    if (IsSkipped()) return;
    standin = Env("ORVANA_STANDIN_URL");
    proxy = Env("ORVANA_PROXY");
    proxyLog = Env("ORVANA_PROXY_LOG");
    if (standin.empty() || proxy.empty() || proxyLog.empty())
      GTEST_SKIP() << "ORVANA_STANDIN_URL, ORVANA_PROXY and ORVANA_PROXY_LOG name no stand-in and proxy";
    PreferUserProxySettings(true);
  }
  void TearDown() override {
    SetUserProxy("", "");
    PreferUserProxySettings(false);
    WineFixture::TearDown();
  }
  // A request with its own user agent gets its own (fresh) session.
  HttpResponse Get(const std::string& marker) {
    HttpRequest r;
    r.url = standin + "/webservice/api/v1/recordings/ticker?marker=" + marker;
    r.userAgent = "OrvanaIF proxy test " + marker;
    return DefaultHttpTransport()->Get(r);
  }
  bool ProxySaw(const std::string& marker) {
    return ReadBytes(PathOf(proxyLog)).find("marker=" + marker) != std::string::npos;
  }
  std::string standin, proxy, proxyLog;
};

TEST_F(UserProxy, FixedProxyCarriesTheRequest) {
  SetUserProxy(proxy, "");
  const HttpResponse r = Get("fixed1");
  ASSERT_FALSE(r.transportError) << r.errorDescription;
  EXPECT_NE(r.status, 0);
  // The proxy carried it. (Wine's WinHTTP sends the path alone rather than
  // the whole URL to an HTTP proxy, so what tinyproxy answers differs from
  // what the service would; the route is what counts here.)
  EXPECT_TRUE(ProxySaw("fixed1"));
}

TEST_F(UserProxy, BypassListGoesDirect) {
  SetUserProxy(proxy, "127.0.0.1;<local>");
  const HttpResponse r = Get("bypass1");
  ASSERT_FALSE(r.transportError) << r.errorDescription;
  EXPECT_EQ(r.status, 401);
  EXPECT_FALSE(ProxySaw("bypass1"));
}

TEST_F(UserProxy, AProxyThatIsDownIsReportedNotSkipped) {
  SetUserProxy("127.0.0.1:1", "");
  const HttpResponse r = Get("down1");
  EXPECT_TRUE(r.transportError);
  EXPECT_EQ(r.errorDescription.rfind("Connecting to the proxy 127.0.0.1:1 failed (", 0), 0u) << r.errorDescription;
}

// A proxy that asks for a Basic login (tinyproxy with BasicAuth): without a
// stored login its 407 is the answer, naming the proxy and that no login is
// stored; with the login IT
// stored in the credential store the request passes. A fixed proxy, since
// Wine's WinHTTP does not read the user's automatic proxy.
TEST_F(UserProxy, ABasicLoginProxyIsPassedWithTheStoredLogin) {
  const std::string loginProxy = Env("ORVANA_LOGIN_PROXY");
  const std::string user = Env("ORVANA_LOGIN_PROXY_USER"), password = Env("ORVANA_LOGIN_PROXY_PASSWORD");
  const std::string log = Env("ORVANA_LOGIN_PROXY_LOG");
  if (loginProxy.empty() || log.empty()) GTEST_SKIP() << "ORVANA_LOGIN_PROXY names no proxy";
  SetUserProxy(loginProxy, "");
  ForgetProxyLogin();
  HttpResponse r = Get("login1");
  ASSERT_FALSE(r.transportError) << r.errorDescription;
  EXPECT_EQ(r.status, 407);
  EXPECT_EQ(r.proxy, loginProxy);
  EXPECT_EQ(r.proxyLogin, ProxyLoginUse::NoneStored);

  StoreProxyLogin(Utf8ToWide(user), Utf8ToWide(password));
  r = Get("login2");
  ForgetProxyLogin();
  ASSERT_FALSE(r.transportError) << r.errorDescription;
  EXPECT_NE(r.status, 407);
  EXPECT_EQ(r.proxyLogin, ProxyLoginUse::NotAsked);
  EXPECT_NE(ReadBytes(PathOf(log)).find("login2"), std::string::npos);
}

TEST_F(UserProxy, NoProxySetGoesDirect) {
  SetUserProxy("", "");
  const HttpResponse r = Get("direct1");
  ASSERT_FALSE(r.transportError) << r.errorDescription;
  EXPECT_EQ(r.status, 401);
  EXPECT_FALSE(ProxySaw("direct1"));
}

}  // namespace
}  // namespace orvana::wintest
