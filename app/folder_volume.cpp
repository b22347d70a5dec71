/*
 * Decides whether a configured folder may be used or created by comparing the volume a missing
 * folder would land on with the volume remembered for it in the settings store.
 * ReachConfiguredFolder reads the remembered entry, saves the current volume whenever the folder
 * exists or was just created, and keeps cfg.unreachableFolders in step, adding a refused folder
 * once and removing it when it is reached. WaitsForItsVolume runs the same test without creating,
 * saving or logging anything.
 */
#include "app/folder_volume.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "app/core_api.h"
#include "app/folders.h"
#include "app/native_path.h"

namespace orvana {
namespace fs = std::filesystem;
namespace {

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(IoPath(path), ec);
}

// Stored as "<volume> <folder>": a volume seen for another path than the
// configured one says nothing about it. The settings store is the user's to
// edit, so anything else reads as never seen.
std::optional<uint64_t> RememberedVolume(AppContext& app, const char* setting, const std::string& folder) {
  const std::string stored = GetSetting(app, setting, "");
  const std::size_t space = stored.find(' ');
  // The folder after the first space must match byte for byte, and a leading space (no volume) or
  // no space at all reads as never seen; "2049 /srv/data" for the folder /srv/data gives 2049.
  if (space == 0 || space == std::string::npos || stored.compare(space + 1, std::string::npos, folder) != 0)
    return std::nullopt;
  uint64_t volume = 0;
  const char* end = stored.data() + space;
  const auto [last, ec] = std::from_chars(stored.data(), end, volume);
  // from_chars must stop exactly at the space, so a volume such as "12x" is refused rather than
  // read as 12.
  if (ec != std::errc() || last != end) return std::nullopt;
  return volume;
}

void Remember(AppContext& app, const char* setting, const std::string& folder,
              const std::optional<uint64_t>& before) {
  const std::optional<uint64_t> now = VolumeOfFolder(folder);
  // Nothing is saved when the volume cannot be read or is unchanged, so the store is written only
  // on a first sighting or a move.
  if (!now || now == before) return;
  SaveSetting(app, setting, std::to_string(*now) + " " + folder);
}

// The volume a missing folder would be created on: that of its nearest
// existing parent.
std::optional<uint64_t> VolumeToCreateOn(const std::string& folder) {
  fs::path p = NativePath(folder);
  // Walks up one parent at a time: for /mnt/share/a/b with /mnt/share missing it tries
  // /mnt/share/a, /mnt/share, then /mnt and gives the volume of /mnt; at the root the loop ends
  // and nothing is given.
  while (p.has_relative_path()) {
    p = p.parent_path();
    if (IsFolder(Utf8Path(p))) return VolumeOfFolder(Utf8Path(p));
  }
  return std::nullopt;
}

void Reached(AppContext& app, const std::string& folder) {
  auto& list = app.cfg.unreachableFolders;
  const auto it = std::find(list.begin(), list.end(), folder);
  if (it == list.end()) return;
  list.erase(it);
  app.WriteLog("Folder can be reached again: " + folder);
}

bool ElsewhereThanRemembered(const std::string& folder, const std::optional<uint64_t>& remembered) {
  // A folder with no remembered volume is never held back, while a volume to create on that cannot
  // be read differs from any remembered one and holds the folder back.
  return remembered && VolumeToCreateOn(folder) != remembered;
}

}  // namespace

bool WaitsForItsVolume(AppContext& app, const char* volumeSetting, const std::string& folder) {
  return !folder.empty() && !IsFolder(folder) &&
         ElsewhereThanRemembered(folder, RememberedVolume(app, volumeSetting, folder));
}

FolderReach ReachConfiguredFolder(AppContext& app, const char* volumeSetting, const std::string& folder) {
  if (folder.empty()) return FolderReach::Failed;
  const std::optional<uint64_t> remembered = RememberedVolume(app, volumeSetting, folder);
  if (IsFolder(folder)) {
    Remember(app, volumeSetting, folder, remembered);
    Reached(app, folder);
    return FolderReach::Present;
  }
  if (ElsewhereThanRemembered(folder, remembered)) {
    auto& list = app.cfg.unreachableFolders;
    if (std::find(list.begin(), list.end(), folder) == list.end()) {
      list.push_back(folder);
      app.WriteLog("Folder cannot be reached, it is not created on another volume than it was seen on: " + folder);
    }
    return FolderReach::Unreachable;
  }
  const FolderCreation made = CreateFolderRecursive(folder);
  if (made == FolderCreation::Failed) return FolderReach::Failed;
  Remember(app, volumeSetting, folder, remembered);
  Reached(app, folder);
  return FolderReach::Created;
}

}  // namespace orvana
