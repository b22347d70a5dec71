#pragma once
// The two file steps of every export file: write it whole under a temporary
// name, then move it into place. A half-written file never takes a final name.
#include <string>
#include <string_view>

namespace orvana {

// Creates `path` afresh (an existing file of that name, read-only included,
// is removed first, so a link planted there is not followed), writes all
// bytes and flushes them to the disk. On failure the partial file is removed,
// `error` describes why, and the result is false.
bool WriteNewFile(const std::string& path, std::string_view bytes, std::string& error);

// Renames `from` to `to`, replacing a file of the final name (read-only
// included) in one step: the old file is never removed before the new one
// has its name, so a reader finds one or the other, and a replace that
// fails (Windows: someone holds the old file open) leaves the old file as
// it was. On failure `error` says why and `from` is left for the caller.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error);

// Makes a rename in the folder of `path` durable (best effort).
void SyncFolderOf(const std::string& path);

// Removes a staging file that will not be renamed; one that cannot be
// removed now is tried again at the next request (RemoveStagingFile).
void RemoveQuietly(const std::string& path);

}  // namespace orvana
