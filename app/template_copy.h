#pragma once
// A fresh database from the template. The data folder is shared by every
// user of the workstation, so the copy is written into a new file of its own
// (created exclusively: never through a link someone put there, never into
// another's file), synced, checked whole, and renamed into place. The new
// file gets what the umask allows of 0666, not the template's mode, so in a
// folder shared through a group the other users can write the database too
// (SQLite gives its -wal and -shm the database file's mode).
#include <functional>
#include <string>

namespace orvana {

// Judges a synced copy under its staging name before it takes the target's
// name: "" when sound, else why not (the store's SQLite check).
using CopyCheck = std::function<std::string(const std::string& path)>;

// Copies `source` to `target`. With `replace` false, whatever stands at
// `target` by the time the copy is ready stays (another process provisioned
// it meanwhile) and the copy is dropped. A copy shorter than its source, or
// one `check` refuses, never takes the name: it is removed, and the reason
// (the disk's own words where the disk ran full) returned. Returns "" when
// done.
std::string CopyTemplateInto(const std::string& source, const std::string& target, bool replace,
                             const CopyCheck& check = {});

}  // namespace orvana
