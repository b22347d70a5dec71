#pragma once
// The user and password for a proxy that asks for Basic authentication, as
// IT stores them once per user in the Windows credential store:
//   cmdkey /generic:OrvanaIF/proxy /user:<user> /pass:<password>
// They are read when a proxy asks and never kept in the settings or the log.
#ifdef _WIN32
#include <optional>
#include <string>

namespace orvana {

inline constexpr const wchar_t* kProxyCredentialTarget = L"OrvanaIF/proxy";

struct ProxyLogin {
  std::wstring user;
  std::wstring password;
  ~ProxyLogin();  // wipes both
};

// Nothing when the store holds no such entry.
std::optional<ProxyLogin> ReadStoredProxyLogin();

}  // namespace orvana
#endif
