/*
 * Asks Windows for the logon name in a 257-wide buffer, answering "user" on failure.
 */
#include <windows.h>

#include "app/platform/text_win.h"
#include "app/session_identity.h"

namespace orvana {

std::string CurrentUserName() {
  wchar_t name[257] = {};
  DWORD size = 257;
  return GetUserNameW(name, &size) ? to_utf8(name) : std::string("user");
}

}  // namespace orvana
