/*
 * Reads the proxy login from the Windows credential store into a ProxyLogin, whose destructor
 * zeroes both strings; the store's copy of the password is zeroed before it is freed.
 */
#include "service/proxy_login_win.h"

#include <windows.h>
#include <wincred.h>

namespace orvana {

ProxyLogin::~ProxyLogin() {
  SecureZeroMemory(user.data(), user.size() * sizeof(wchar_t));
  SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
}

std::optional<ProxyLogin> ReadStoredProxyLogin() {
  PCREDENTIALW stored = nullptr;
  if (!CredReadW(kProxyCredentialTarget, CRED_TYPE_GENERIC, 0, &stored) || !stored) return std::nullopt;
  std::optional<ProxyLogin> login(std::in_place);
  if (stored->UserName) login->user = stored->UserName;
  // cmdkey and the credential manager keep the password as UTF-16 text.
  if (stored->CredentialBlob && stored->CredentialBlobSize >= sizeof(wchar_t)) {
    // Dividing by sizeof(wchar_t) drops an odd final byte.
    login->password.assign(reinterpret_cast<const wchar_t*>(stored->CredentialBlob),
                           stored->CredentialBlobSize / sizeof(wchar_t));
    while (!login->password.empty() && login->password.back() == L'\0') login->password.pop_back();
    SecureZeroMemory(stored->CredentialBlob, stored->CredentialBlobSize);
  }
  CredFree(stored);
  return login;
}

}  // namespace orvana
