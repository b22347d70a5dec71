#include "service/user_proxy_win.h"

#include <atomic>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace orvana {
namespace {

std::mutex lock;
std::set<HINTERNET> userSettingsSessions;
std::map<HINTERNET, std::pair<std::wstring, std::wstring>> fixedProxySessions;  // proxy, bypass list
std::atomic<bool> preferUserSettings{false};
// Automatic detection (WPAD over DHCP and DNS) can take seconds when nothing
// answers; after a failure it is not tried again for a while.
std::atomic<ULONGLONG> detectionFailedAt{0};
constexpr ULONGLONG kDetectionRetryMs = 10 * 60 * 1000;

#ifndef WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4
#endif

// The strings of the user's configuration belong to the caller (GlobalFree).
struct UserConfig {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG c{};
  bool ok = false;
  UserConfig() { ok = WinHttpGetIEProxyConfigForCurrentUser(&c) != FALSE; }
  ~UserConfig() {
    for (LPWSTR s : {c.lpszAutoConfigUrl, c.lpszProxy, c.lpszProxyBypass})
      if (s) GlobalFree(s);
  }
  UserConfig(const UserConfig&) = delete;
  UserConfig& operator=(const UserConfig&) = delete;
};

struct ScriptAnswer {
  WINHTTP_PROXY_INFO info{};
  bool ok = false;
  ~ScriptAnswer() {
    for (LPWSTR s : {info.lpszProxy, info.lpszProxyBypass})
      if (s) GlobalFree(s);
  }
};

bool AskScript(HINTERNET session, const std::wstring& url, const UserConfig& user, ScriptAnswer& answer) {
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.fAutoLogonIfChallenged = TRUE;
  if (user.c.lpszAutoConfigUrl && *user.c.lpszAutoConfigUrl) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = user.c.lpszAutoConfigUrl;
  } else if (user.c.fAutoDetect) {
    const ULONGLONG failed = detectionFailedAt.load();
    if (failed != 0 && GetTickCount64() - failed < kDetectionRetryMs) return false;
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  } else {
    return false;
  }
  answer.ok = WinHttpGetProxyForUrl(session, url.c_str(), &options, &answer.info) != FALSE;
  if (!answer.ok && options.dwFlags == WINHTTP_AUTOPROXY_AUTO_DETECT) detectionFailedAt = GetTickCount64();
  return answer.ok;
}

}  // namespace

HINTERNET OpenProxySession(const std::wstring& userAgent) {
  if (!preferUserSettings) {
    if (HINTERNET s = WinHttpOpen(userAgent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0))
      return s;
  }
  // Before Windows 8.1 the automatic type is refused. A fixed proxy alone
  // belongs to the session (WinHTTP applies its bypass list); with a script
  // or automatic detection the session is direct and each request is given
  // the proxy its URL gets.
  {
    UserConfig user;
    const bool script = user.c.fAutoDetect || (user.c.lpszAutoConfigUrl && *user.c.lpszAutoConfigUrl);
    if (user.ok && !script && user.c.lpszProxy && *user.c.lpszProxy) {
      const wchar_t* bypass =
          user.c.lpszProxyBypass && *user.c.lpszProxyBypass ? user.c.lpszProxyBypass : WINHTTP_NO_PROXY_BYPASS;
      HINTERNET s = WinHttpOpen(userAgent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, user.c.lpszProxy, bypass, 0);
      if (s) {
        std::lock_guard<std::mutex> guard(lock);
        fixedProxySessions[s] = {user.c.lpszProxy, user.c.lpszProxyBypass ? user.c.lpszProxyBypass : L""};
      }
      return s;
    }
  }
  HINTERNET s = WinHttpOpen(userAgent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
  if (s) {
    std::lock_guard<std::mutex> guard(lock);
    userSettingsSessions.insert(s);
  }
  return s;
}

ProxySource SessionProxySource(HINTERNET session) {
  std::lock_guard<std::mutex> guard(lock);
  return userSettingsSessions.count(session) ? ProxySource::UserSettings : ProxySource::Automatic;
}

void PreferUserProxySettings(bool prefer) { preferUserSettings = prefer; }

std::wstring ApplyUserProxy(HINTERNET session, HINTERNET request, const std::wstring& url) {
  if (SessionProxySource(session) != ProxySource::UserSettings) return {};
  UserConfig user;
  if (!user.ok) return {};
  ScriptAnswer script;
  if (AskScript(session, url, user, script)) {
    if (script.info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && script.info.lpszProxy) {
      WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &script.info, sizeof(script.info));
      return script.info.lpszProxy;
    }
    return {};  // the script said DIRECT
  }
  if (user.c.lpszProxy && *user.c.lpszProxy) {
    // WinHTTP checks the bypass list ("<local>", host patterns) itself.
    WINHTTP_PROXY_INFO fixed{};
    fixed.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    fixed.lpszProxy = user.c.lpszProxy;
    fixed.lpszProxyBypass = user.c.lpszProxyBypass;
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &fixed, sizeof(fixed));
    // Which entry of a per-scheme list ("http=a:1;https=b:2") applies is
    // WinHTTP's to pick; the log names the list as the user set it.
    return user.c.lpszProxy;
  }
  return {};
}

namespace {

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// One entry of a bypass list: "*" as a wildcard at either end, "<local>"
// for host names without a dot.
bool BypassMatches(const std::wstring& host, std::wstring entry) {
  if (entry.empty()) return false;
  if (entry == L"<local>") return host.find(L'.') == std::wstring::npos;
  const bool head = entry.front() == L'*', tail = entry.back() == L'*';
  if (head) entry.erase(0, 1);
  if (tail && !entry.empty()) entry.pop_back();
  if (head && tail) return host.find(entry) != std::wstring::npos;
  if (head) return host.size() >= entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0;
  if (tail) return host.compare(0, entry.size(), entry) == 0;
  return host == entry;
}

}  // namespace

std::wstring SessionFixedProxy(HINTERNET session, const std::wstring& host) {
  std::pair<std::wstring, std::wstring> fixed;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = fixedProxySessions.find(session);
    if (it == fixedProxySessions.end()) return {};
    fixed = it->second;
  }
  const std::wstring h = Lower(host);
  const std::wstring list = Lower(fixed.second);
  std::size_t i = 0;
  while (i <= list.size()) {
    const std::size_t end = list.find_first_of(L"; ", i);
    if (BypassMatches(h, list.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i))) return {};
    if (end == std::wstring::npos) break;
    i = end + 1;
  }
  return fixed.first;
}

}  // namespace orvana
