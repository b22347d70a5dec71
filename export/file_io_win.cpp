#include <windows.h>

#include <system_error>

#include "app/native_path.h"
#include "app/plain_file.h"
#include "export/file_io.h"
#include "export/file_names.h"

namespace orvana {

namespace {

std::string LastErrorText() {
  return std::system_category().message(static_cast<int>(::GetLastError()));
}

}  // namespace

// NTFS journals the rename itself; there is no folder handle to flush.
void SyncFolderOf(const std::string&) {}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error) {
  const std::wstring src = IoPath(from).wstring();
  const std::wstring dst = IoPath(to).wstring();
  // A read-only file refuses to be replaced; it loses the attribute, not
  // its place, and gets it back when the replace fails after all.
  const DWORD attributes = ::GetFileAttributesW(dst.c_str());
  const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
                        !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (readOnly) ::SetFileAttributesW(dst.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  // One step: the old file keeps its name until the new one takes it. While
  // another program holds the old file open (with or without delete
  // sharing) this fails and the old file stays as it was.
  if (::MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  error = LastErrorText();
  if (readOnly) ::SetFileAttributesW(dst.c_str(), attributes);
  return false;
}

bool WriteNewFile(const std::string& path, std::string_view bytes, std::string& error) {
  const std::wstring wide = IoPath(path).wstring();
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!::DeleteFileW(wide.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    error = LastErrorText();
    return false;
  }
  std::string refused;
  HANDLE h = static_cast<HANDLE>(OpenPlainFile(path, GENERIC_WRITE, 0, CREATE_NEW, refused));
  if (!h) {
    error = refused.empty() ? LastErrorText() : "it is " + refused;
    return false;
  }
  bool ok = true;
  while (ok && !bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    ok = ::WriteFile(h, bytes.data(), chunk, &written, nullptr) != 0;
    if (ok) bytes.remove_prefix(written);
  }
  ok = ok && ::FlushFileBuffers(h) != 0;
  if (!ok) error = LastErrorText();
  if (!::CloseHandle(h) && ok) {
    ok = false;
    error = LastErrorText();
  }
  if (!ok) ::DeleteFileW(wide.c_str());
  return ok;
}

}  // namespace orvana
