#pragma once
// Names of the temporary files a file is written under before it is renamed
// into place. Several processes may export into the same folders (two users
// signed in at one workstation, several workstations on one share), so a
// temporary name carries the process id, the machine and a random part and
// is never shared; a sweep removes what a process left behind when it died
// in the middle of writing, and leaves alone what it cannot judge.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvana {

// "<process id>-<machine: 8 hex digits><8 random hex digits>", fresh at
// every call. Earlier versions wrote "<process id>-<8 random hex digits>"
// and read the new tag as the same process id, so their sweep keeps sparing
// this machine's live writers.
std::string StagingTag();

// This machine's part of the tag: a hash of ProcessMachineName(), so no
// character of a host name ever reaches a file name.
const std::string& StagingMachine();

// prefix + finalName + "." + tag + suffix, or prefix + tag + suffix when
// that would not fit in one file name (the temporary must never be refused
// for a length the final name is allowed).
std::string StagingName(std::string_view prefix, std::string_view finalName, std::string_view suffix);

// Who wrote a staging file, as far as its name says.
struct StagingOwner {
  uint32_t pid = 0;     // 0: the name carries none (as earlier versions wrote them)
  std::string machine;  // StagingMachine() of the writer; "": the name carries none
  bool operator==(const StagingOwner&) const = default;
};

// The owner a staging name with this prefix and suffix carries; nullopt for
// a name that does not have the shape.
std::optional<StagingOwner> ReadStagingOwner(std::string_view name, std::string_view prefix, std::string_view suffix);

// How old a staging file of another machine (or of no known machine) must be
// before the sweep takes it for abandoned. Whether its writer still runs
// cannot be asked from here, and no single file takes a day to write.
inline constexpr long long kForeignStagingAgeSeconds = 24 * 60 * 60;

// Removes the staging files (prefix, suffix) in folder that nobody will
// finish: this machine's whose process has ended, and any other whose last
// change is more than kForeignStagingAgeSeconds ago. Returns how many were
// removed.
std::size_t RemoveStaleStagingFiles(const std::string& folder, std::string_view prefix, std::string_view suffix);

// Removes a staging file of this process that will not be renamed. One that
// cannot be removed now (its folder went away or turned read-only between the
// write and the rename) is kept in mind and tried again by
// RemoveLeftStagingFiles, so it does not wait for the next start.
void RemoveStagingFile(const std::string& path);
// Tries again to remove what RemoveStagingFile could not; a file counts as
// gone once it is removed or missing from a folder that is there. Returns
// how many are still left.
std::size_t RemoveLeftStagingFiles();

// The two kinds in use: "~<name>.<tag>.part" for a download,
// "<name>.<tag>.~" for an INI file or a shortcut.
inline constexpr std::string_view kDownloadStagingPrefix = "~";
inline constexpr std::string_view kDownloadStagingSuffix = ".part";
inline constexpr std::string_view kExportStagingSuffix = ".~";

}  // namespace orvana
