#pragma once
// A configured folder (records, PDF, link) lives on one volume, usually a
// share of the practice server. When the share drops, its path below the
// mount point or drive would be created on the local disk and the exports
// would go there, hidden once the share is back. So the volume each folder
// was last seen on is remembered (in the settings store) and a missing folder
// is created only where it would land on that volume again.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_context.h"

namespace orvana {

// The volume an existing folder lies on: the device number (POSIX) or the
// volume serial number (Windows); nothing when it cannot be read.
std::optional<uint64_t> VolumeOfFolder(const std::string& folder);

// Settings that remember the volume of each configured folder.
inline constexpr const char* kRecordsFolderVolume = "records_folder_volume";
inline constexpr const char* kPdfFolderVolume = "pdf_folder_volume";
inline constexpr const char* kLinkFolderVolume = "link_folder_volume";

enum class FolderReach { Present, Created, Unreachable, Failed };
// Makes sure the configured folder exists: present, created as any missing
// folder is (never seen before, or back on its own volume), or left missing
// because it would be created on another volume than the one remembered under
// `volumeSetting`. An unreachable folder is logged once and listed in
// cfg.unreachableFolders until it is reached again.
FolderReach ReachConfiguredFolder(AppContext& app, const char* volumeSetting, const std::string& folder);
// True when the folder is missing and would be created on another volume
// than it was seen on; nothing is created or logged.
bool WaitsForItsVolume(AppContext& app, const char* volumeSetting, const std::string& folder);

}  // namespace orvana
