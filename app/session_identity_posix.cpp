/*
 * Looks up the effective user id's passwd name with the reentrant call into a 16 KiB buffer, else
 * answers "uid <n>".
 */
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "app/session_identity.h"

namespace orvana {

std::string CurrentUserName() {
  const uid_t uid = ::geteuid();
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

}  // namespace orvana
