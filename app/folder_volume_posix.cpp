/*
 * Gives the device number stat reports for a folder; a missing path or anything not a folder gives
 * nothing.
 */
#include <sys/stat.h>

#include "app/folder_volume.h"

namespace orvana {

std::optional<uint64_t> VolumeOfFolder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_dev);
}

}  // namespace orvana
