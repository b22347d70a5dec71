#pragma once
// A fresh database from the template. The data folder is shared by every
// user of the workstation, so the copy is written into a new file of its own
// (created exclusively: never through a link someone put there, never into
// another's file), synced, and renamed into place. The new file gets what
// the umask allows of 0666, not the template's mode, so in a folder shared
// through a group the other users can write the database too (SQLite gives
// its -wal and -shm the database file's mode).
#include <string>

namespace orvana {

// Copies `source` to `target`. With `replace` false, whatever stands at
// `target` by the time the copy is ready stays (another process provisioned
// it meanwhile) and the copy is dropped. Returns "" when done, else why not.
std::string CopyTemplateInto(const std::string& source, const std::string& target, bool replace);

}  // namespace orvana
