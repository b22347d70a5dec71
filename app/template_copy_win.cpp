#include <windows.h>

#include <random>
#include <vector>

#include "app/native_path.h"
#include "app/os_error_text.h"
#include "app/plain_file.h"
#include "app/template_copy.h"

namespace orvana {
namespace {

std::string LastErrorText() { return OsErrorText(static_cast<int>(::GetLastError())); }

// The bytes of `source` into the open `out`, then flushed; `size` gets the
// source's length.
std::string Fill(const std::string& source, HANDLE out, long long& size) {
  HANDLE in = ::CreateFileW(IoPath(source).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return source + ": " + LastErrorText();
  LARGE_INTEGER length{};
  size = ::GetFileSizeEx(in, &length) ? length.QuadPart : -1;
  std::vector<char> buf(1 << 16);
  std::string error;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
      error = source + ": " + LastErrorText();
      break;
    }
    if (got == 0) break;
    // A write may take less than it was given; the rest goes again, so a
    // full disk answers with its own error.
    DWORD done = 0;
    while (done < got) {
      DWORD written = 0;
      if (!::WriteFile(out, buf.data() + done, got - done, &written, nullptr)) {
        error = LastErrorText();
        break;
      }
      if (written == 0) {
        error = OsErrorText(ERROR_DISK_FULL);
        break;
      }
      done += written;
    }
    if (!error.empty()) break;
  }
  ::CloseHandle(in);
  if (error.empty() && !::FlushFileBuffers(out)) error = LastErrorText();
  return error;
}

// A copy that came out short although no call failed: the disk's own words
// when it has no room for the rest.
std::string ShortCopy(const std::string& target, long long have, long long want) {
  ULARGE_INTEGER free{};
  const std::wstring folder = IoPath(target).parent_path().wstring();
  const bool full = ::GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr) &&
                    free.QuadPart < static_cast<unsigned long long>(want - have);
  return (full ? OsErrorText(ERROR_DISK_FULL) + ": " : std::string()) + "copy cut short at " + std::to_string(have) +
         " of " + std::to_string(want) + " bytes";
}

}  // namespace

std::string CopyTemplateInto(const std::string& source, const std::string& target, bool replace,
                             const CopyCheck& check) {
  const std::string part = target + ".part" + std::to_string(std::random_device{}());
  std::string refused;
  // CREATE_NEW: nothing planted under the staging name is written through.
  HANDLE h = static_cast<HANDLE>(OpenPlainFile(part, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, refused));
  // The staging name is random; the caller names the file.
  if (!h) return refused.empty() ? LastErrorText() : part + " is " + refused;
  long long size = -1;
  std::string error = Fill(source, h, size);
  // What reached the disk, not what the calls said: a copy is whole only
  // when it is as long as its source.
  if (error.empty()) {
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(h, &length)) error = LastErrorText();
    else if (size < 0 || length.QuadPart != size) error = ShortCopy(target, length.QuadPart, size);
  }
  ::CloseHandle(h);
  const std::wstring from = IoPath(part).wstring();
  if (error.empty() && check) error = check(part);
  if (error.empty()) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when another process
    // provisioned the file meanwhile; its file stays. A reparse point
    // standing at `target` is replaced itself, never followed.
    if (!::MoveFileExW(from.c_str(), IoPath(target).wstring().c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
      const DWORD err = ::GetLastError();
      if (replace || (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS)) error = OsErrorText(static_cast<int>(err));
    }
  }
  ::DeleteFileW(from.c_str());
  return error;
}

}  // namespace orvana
