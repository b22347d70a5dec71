#include <windows.h>

#include <string>

#include "app/export_lock.h"
#include "app/native_path.h"
#include "app/plain_file.h"

namespace orvana {
namespace {

// The locked byte lies far beyond the few bytes the file holds: Windows
// locks keep other processes from reading a locked range.
constexpr DWORD kLockOffsetHigh = 0;
constexpr DWORD kLockOffsetLow = 0x40000000;

std::string LastErrorText(const std::string& what) { return what + ": error " + std::to_string(GetLastError()); }

}  // namespace

// The holder writes its process id into the file and empties it on release,
// so whoever takes the lock next can tell a clean hand-over from a holder
// that died.
ExportLock::Outcome ExportLock::TryTake(const std::string& path) {
  Release();
  error_.clear();
  previousVanished_ = false;
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  bool writable = true;
  // Every member of Users may write into the data folder: whatever stands
  // under the name is checked before the file is locked or emptied, and a
  // symbolic link or junction there is never followed.
  HANDLE h = static_cast<HANDLE>(OpenPlainFile(path, GENERIC_READ | GENERIC_WRITE, share, OPEN_ALWAYS, refused_));
  if (!h && refused_.empty() && GetLastError() == ERROR_ACCESS_DENIED) {
    // A file another user created without giving us write access still locks.
    writable = false;
    h = static_cast<HANDLE>(OpenPlainFile(path, GENERIC_READ, share, OPEN_EXISTING, refused_));
  }
  if (!h) {
    error_ = refused_.empty() ? LastErrorText("cannot open " + path) : RefusedToOpen(path, refused_);
    return Outcome::Failed;
  }
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return Outcome::HeldElsewhere;
    SetLastError(err);
    error_ = LastErrorText("cannot lock " + path);
    return Outcome::Failed;
  }
  handle_ = h;
  held_ = true;
  LARGE_INTEGER size{};
  previousVanished_ = GetFileSizeEx(h, &size) && size.QuadPart > 0;
  if (writable) {
    const std::string pid = std::to_string(CurrentProcessId());
    LARGE_INTEGER start{};
    DWORD written = 0;
    if (SetFilePointerEx(h, start, nullptr, FILE_BEGIN) && SetEndOfFile(h))
      WriteFile(h, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
  }
  return Outcome::Taken;
}

void ExportLock::Release() {
  if (handle_) {
    HANDLE h = static_cast<HANDLE>(handle_);
    if (held_) {
      LARGE_INTEGER start{};
      if (SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) SetEndOfFile(h);
      OVERLAPPED at{};
      at.Offset = kLockOffsetLow;
      at.OffsetHigh = kLockOffsetHigh;
      UnlockFileEx(h, 0, 1, 0, &at);
    }
    CloseHandle(h);
  }
  handle_ = nullptr;
  held_ = false;
}

// Windows cannot say who holds a byte-range lock; the file's own word is
// all there is.
ExportLockHolder ReadExportLockHolder(const std::string& path) {
  ExportLockHolder holder;
  std::string refused;
  HANDLE h = static_cast<HANDLE>(OpenPlainFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               OPEN_EXISTING, refused));
  if (!h) return holder;
  char text[16] = {};
  DWORD got = 0;
  FILETIME written{};
  const bool read = ReadFile(h, text, sizeof text - 1, &got, nullptr) && got > 0;
  const bool timed = GetFileTime(h, nullptr, nullptr, &written);
  CloseHandle(h);
  if (!read) return holder;
  uint32_t pid = 0;
  for (DWORD i = 0; i < got && text[i] >= '0' && text[i] <= '9' && pid < 100000000; ++i)
    pid = pid * 10 + static_cast<uint32_t>(text[i] - '0');
  if (pid == 0) return holder;
  holder.pid = pid;
  SYSTEMTIME utc{};
  if (timed && FileTimeToSystemTime(&written, &utc))
    holder.takenAtUtc = DateTime{utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond};
  return holder;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

bool ProcessIsRunning(uint32_t pid) {
  if (pid == 0) return false;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
}

std::string ProcessMachineName() {
  wchar_t host[256] = {};
  DWORD size = 255;
  if (!GetComputerNameExW(ComputerNameDnsHostname, host, &size) || size == 0) {
    size = 255;
    if (!GetComputerNameW(host, &size) || size == 0) return std::string();
  }
  // Under Wine the host may run the POSIX build as well, with other ids.
  return "windows:" + Utf8Path(std::filesystem::path(std::wstring(host, size)));
}

}  // namespace orvana
