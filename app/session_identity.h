#pragma once
// Who this process runs as, in the form its run record in the shared data
// folder names it: the records of other users' sessions are theirs.
#include <string>

namespace orvana {

// The account's name (Windows: the logon name; POSIX: the passwd name, or
// "uid <n>" when there is none).
std::string CurrentUserName();

}  // namespace orvana
