/*
 * Opens the folder for its attributes only, with backup semantics, which CreateFileW needs to open
 * a folder at all, and returns the serial number of the volume it lies on.
 */
#include <windows.h>

#include "app/folder_volume.h"
#include "app/native_path.h"

namespace orvana {

std::optional<uint64_t> VolumeOfFolder(const std::string& folder) {
  const std::wstring wide = ExtendedLengthPath(NativePath(folder).wstring());
  HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD serial = 0;
  BY_HANDLE_FILE_INFORMATION info{};
  // The serial is asked for only once the attributes show a folder, so a file under the name gives
  // nothing.
  const bool folderOk = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  const bool serialOk = folderOk && GetVolumeInformationByHandleW(h, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
  CloseHandle(h);
  if (!serialOk) return std::nullopt;
  return static_cast<uint64_t>(serial);
}

}  // namespace orvana
