#pragma once
// Names of the temporary files a file is written under before it is renamed
// into place. Two processes may export into the same folders (two users
// signed in at one workstation), so a temporary name carries the process id
// and a random part and is never shared; a sweep removes what a process
// left behind when it died in the middle of writing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvana {

// "<process id>-<8 hex digits>", fresh at every call.
std::string StagingTag();

// prefix + finalName + "." + tag + suffix, or prefix + tag + suffix when
// that would not fit in one file name (the temporary must never be refused
// for a length the final name is allowed).
std::string StagingName(std::string_view prefix, std::string_view finalName, std::string_view suffix);

// The process id a staging name with this prefix and suffix carries;
// nullopt for a name that does not have the shape, and 0 for a name of the
// shape without a process id (as earlier versions wrote them).
std::optional<uint32_t> StagingOwner(std::string_view name, std::string_view prefix, std::string_view suffix);

// Removes the staging files (prefix, suffix) in folder whose owner has
// ended, earlier versions' included. Returns how many were removed.
std::size_t RemoveStaleStagingFiles(const std::string& folder, std::string_view prefix, std::string_view suffix);

// The two kinds in use: "~<name>.<tag>.part" for a download,
// "<name>.<tag>.~" for an INI file or a shortcut.
inline constexpr std::string_view kDownloadStagingPrefix = "~";
inline constexpr std::string_view kDownloadStagingSuffix = ".part";
inline constexpr std::string_view kExportStagingSuffix = ".~";

}  // namespace orvana
