#pragma once
// WinHTTP sessions that use the proxy the user set in the Windows (Internet)
// settings. WINHTTP_ACCESS_TYPE_DEFAULT_PROXY reads only the machine-wide
// WinHTTP setting, which almost nobody configures.
#ifdef _WIN32
#include <windows.h>
#include <winhttp.h>

#include <string>

namespace orvana {

enum class ProxySource {
  Automatic,     // WinHTTP's automatic proxy (Windows 8.1 and later)
  UserSettings,  // the user's settings, read and applied per request here
};

// Opens a session for a user agent: with WinHTTP's automatic proxy where the
// system offers it; otherwise with the user's fixed proxy and bypass list,
// or, when the user's settings name a script or automatic detection, a
// direct session whose requests get their proxy from ApplyUserProxy.
HINTERNET OpenProxySession(const std::wstring& userAgent);
// Sets, on one request of a UserSettings session, the proxy the user's
// settings name for its URL: the auto-config script's answer (or automatic
// detection), else the fixed proxy with its bypass list. Does nothing for
// an Automatic session or a direct configuration. Returns the proxy it set
// ("" when none).
std::wstring ApplyUserProxy(HINTERNET session, HINTERNET request, const std::wstring& url);
ProxySource SessionProxySource(HINTERNET session);
// The fixed proxy a session was opened with, when its bypass list does not
// exempt host; "" otherwise (also for the automatic proxy, whose choice
// WinHTTP keeps to itself).
std::wstring SessionFixedProxy(HINTERNET session, const std::wstring& host);

// Sessions opened from now on read the user's settings themselves even where
// the automatic proxy exists (the way Windows 7 and 8 run; tests use it).
void PreferUserProxySettings(bool prefer);

}  // namespace orvana
#endif
