#include <windows.h>

#include "app/log_file.h"
#include "app/native_path.h"
#include "app/plain_file.h"

namespace orvana {

namespace {

struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  int64_t size = 0;
  bool operator==(const FileIdentity& o) const {
    return volume == o.volume && indexHigh == o.indexHigh && indexLow == o.indexLow;
  }
};

bool IdentityOf(HANDLE h, FileIdentity& id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.indexHigh = info.nFileIndexHigh;
  id.indexLow = info.nFileIndexLow;
  id.size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

// The file the name stands for now; false when there is none (or it is
// being deleted and can no longer be opened). A reparse point put in the
// file's place is looked at itself, not followed: it is another file.
bool IdentityAt(const std::wstring& path, FileIdentity& id) {
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = IdentityOf(h, id);
  CloseHandle(h);
  return ok;
}

// Append access alone makes each write land whole at the end on Windows,
// but not every implementation of the call keeps that promise towards another
// process (Wine finds the end and then writes, and two sessions can meet in
// between). A short lock on a byte far beyond any log's end keeps the
// sessions' entries apart; it is held only for the write, and the system
// lets go of it if its holder dies.
bool AppendLocked(HANDLE h, const std::string& entry, DWORD& written) {
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  const bool locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
  // A short write (the disk filling up) finishes the line with what follows;
  // when that is refused too the entry stays cut and the next one still
  // starts on a line of its own, as every entry begins with its break.
  bool ok = true;
  written = 0;
  while (ok && written < entry.size()) {
    DWORD n = 0;
    ok = WriteFile(h, entry.data() + written, static_cast<DWORD>(entry.size() - written), &n, nullptr) != 0 && n > 0;
    written += n;
  }
  if (locked) UnlockFileEx(h, 0, 1, 0, &at);
  return ok;
}

}  // namespace

// The held file is dropped when the name now stands for another file (a
// rotation by this or another session) or for none.
int64_t LogFile::Append(const std::string& path, const std::string& entry) {
  const std::wstring wide = NativePath(path).wstring();
  FileIdentity atPath;
  const bool present = IdentityAt(wide, atPath);
  if (handle_) {
    FileIdentity held;
    if (path != path_ || !present || !IdentityOf(static_cast<HANDLE>(handle_), held) || !(held == atPath)) Close();
  }
  int64_t size = atPath.size;
  if (!handle_) {
    // Append access only: every write lands at the end of the file as one
    // piece, even with another session appending at the same moment. Others
    // may read, append, rename and delete it while it is held.
    HANDLE h = static_cast<HANDLE>(OpenPlainFile(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS,
                                                 refused_));
    if (!h) return -1;
    FileIdentity opened;
    if (!IdentityOf(h, opened)) {
      CloseHandle(h);
      return -1;
    }
    handle_ = h;
    path_ = path;
    size = opened.size;
  }
  DWORD written = 0;
  if (!AppendLocked(static_cast<HANDLE>(handle_), entry, written)) return -1;
  return size + written;
}

void LogFile::Close() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  path_.clear();
}

}  // namespace orvana
