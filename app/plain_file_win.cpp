/*
 * Opens a file on Windows only when the handle proves to be a disk file with one link that is
 * neither a reparse point nor a folder, then reads through that handle. OpenPlainFile opens with
 * FILE_FLAG_OPEN_REPARSE_POINT, so a link is opened itself rather than followed. It judges the
 * handle with Describe and truncates only afterwards. WhatIsNotPlain opens just for attributes, to
 * name what stands at a path after a failed open. The readers keep the last error across
 * CloseHandle.
 */
#include <windows.h>

#include <algorithm>

#include "app/native_path.h"
#include "app/plain_file.h"

namespace orvana {
namespace {

// A symbolic link and a junction are named as such; any other kind of
// reparse point by the general word.
std::string ReparseKind(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // If the tag cannot be read, the general word is used.
  if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
    if (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK) return "a symbolic link";
    if (tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT) return "a junction";
  }
  return "a reparse point";
}

std::string Describe(HANDLE h) {
  // A pipe or a character device reports another file type and is refused before anything else is
  // asked.
  if (GetFileType(h) != FILE_TYPE_DISK) return "not a disk file";
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return "";
  // Checked before the folder attribute, since a junction is also marked as a folder.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ReparseKind(h);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder";
  if (info.nNumberOfLinks != 1) return "a file with " + std::to_string(info.nNumberOfLinks) + " hard links";
  return "";
}

}  // namespace

std::string WhatIsNotPlain(const std::string& path) {
  const std::wstring wide = ExtendedLengthPath(NativePath(path).wstring());
  // Attributes-only access with full sharing does not clash with other opens.
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened so it can be named.
  HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  const std::string what = Describe(h);
  CloseHandle(h);
  return what;
}

void* OpenPlainFile(const std::string& path, unsigned long access, unsigned long share, unsigned long disposition,
                    std::string& refused) {
  refused.clear();
  const std::wstring wide = ExtendedLengthPath(NativePath(path).wstring());
  // Truncation is applied only after the check, so a reparse point or a
  // hard link that stood there is never emptied through.
  const bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // CREATE_ALWAYS becomes OPEN_ALWAYS and TRUNCATE_EXISTING becomes OPEN_EXISTING; other
  // dispositions pass unchanged.
  const DWORD openAs = disposition == CREATE_ALWAYS ? OPEN_ALWAYS : disposition == TRUNCATE_EXISTING ? OPEN_EXISTING
                                                                                                       : disposition;
  // FILE_READ_ATTRIBUTES is added so Describe can query even a handle opened only for writing.
  HANDLE h = CreateFileW(wide.c_str(), access | FILE_READ_ATTRIBUTES, share, nullptr, openAs,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // The open's error is saved because WhatIsNotPlain makes calls of its own that change it.
    refused = WhatIsNotPlain(path);
    SetLastError(err);
    return nullptr;
  }
  refused = Describe(h);
  if (!refused.empty()) {
    CloseHandle(h);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The handle's file pointer is still at 0, so SetEndOfFile cuts the file to empty.
  if (truncate && !SetEndOfFile(h)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    SetLastError(err);
    return nullptr;
  }
  return h;
}

bool ReadPlainFile(const std::string& path, std::size_t maxBytes, std::string& out, std::string& refused) {
  out.clear();
  HANDLE h = static_cast<HANDLE>(OpenPlainFile(path, GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                               refused));
  if (!h) return false;
  char buf[4096];
  bool ok = true;
  while (out.size() < maxBytes) {
    DWORD got = 0;
    // Each read asks for at most 4096 bytes and never goes past maxBytes. A failed read or 0 bytes
    // ends the loop.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buf, maxBytes - out.size()));
    if (!ReadFile(h, buf, want, &got, nullptr)) ok = false;
    if (!ok || got == 0) break;
    out.append(buf, got);
  }
  CloseHandle(h);
  return ok;
}

namespace {

// Up to `want` bytes from `offset` on (fewer at the end).
bool ReadAt(HANDLE h, LONGLONG offset, std::size_t want, std::string& out) {
  out.assign(want, '\0');
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  // Every read moves the handle's single file pointer, so each call seeks to its own offset first.
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return false;
  std::size_t got = 0;
  while (got < want) {
    DWORD n = 0;
    // Capped at 1 MiB so the DWORD cast never cuts a large request short.
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(want - got, 1u << 20));
    if (!ReadFile(h, out.data() + got, ask, &n, nullptr)) return false;
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return true;
}

}  // namespace

bool ReadPlainFileEnds(const std::string& path, std::size_t headBytes, std::size_t tailBytes, std::string& head,
                       std::string& tail, std::uintmax_t& size, std::string& refused) {
  head.clear();
  tail.clear();
  size = 0;
  HANDLE h = static_cast<HANDLE>(OpenPlainFile(path, GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                               refused));
  if (!h) return false;
  LARGE_INTEGER length{};
  bool ok = GetFileSizeEx(h, &length) != 0;
  if (ok) {
    size = static_cast<std::uintmax_t>(length.QuadPart);
    // Size 1000 with tailBytes 300 starts the tail at 700. A file shorter than tailBytes is read
    // whole as the tail.
    const LONGLONG tailFrom =
        length.QuadPart > static_cast<LONGLONG>(tailBytes) ? length.QuadPart - static_cast<LONGLONG>(tailBytes) : 0;
    ok = ReadAt(h, 0, headBytes, head) && ReadAt(h, tailFrom, tailBytes, tail);
  }
  const DWORD err = GetLastError();
  CloseHandle(h);
  SetLastError(err);
  return ok;
}

}  // namespace orvana
