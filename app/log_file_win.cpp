#include <windows.h>

#include "app/log_file.h"
#include "app/native_path.h"

namespace orvana {

namespace {

bool SizeAt(const std::wstring& path, int64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

// Deleted while we hold it: the name goes only when our handle closes.
bool DeletePending(void* handle) {
  FILE_STANDARD_INFO info{};
  return GetFileInformationByHandleEx(static_cast<HANDLE>(handle), FileStandardInfo, &info, sizeof info) &&
         info.DeletePending;
}

}  // namespace

// Windows keeps a deleted file's name while a handle is open (it then cannot
// be looked at), so "the name no longer answers" is the sign to reopen.
int64_t LogFile::Append(const std::string& path, const std::string& entry) {
  const std::wstring wide = NativePath(path).wstring();
  int64_t size = 0;
  const bool present = SizeAt(wide, size);
  if (handle_ && (path != path_ || !present || DeletePending(handle_))) Close();
  if (!handle_) {
    // Others may read, append, rename and delete it while it is held.
    HANDLE h = CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER now{};
    if (!GetFileSizeEx(h, &now)) {
      CloseHandle(h);
      return -1;
    }
    handle_ = h;
    path_ = path;
    size = now.QuadPart;
  }
  DWORD written = 0;
  if (!WriteFile(static_cast<HANDLE>(handle_), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr))
    return -1;
  return size + written;
}

void LogFile::Close() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  path_.clear();
}

}  // namespace orvana
