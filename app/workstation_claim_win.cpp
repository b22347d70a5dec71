#include <windows.h>

#include <cstdio>
#include <random>

#include "app/native_path.h"
#include "app/platform/text_win.h"
#include "app/workstation_claim.h"

namespace orvana {

std::string ThisMachineName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size) || size == 0) return "localhost";
  return WideToUtf8(std::wstring(name, size));
}

std::string ThisUserName() {
  wchar_t name[257] = {};
  DWORD size = 257;
  if (!GetUserNameW(name, &size) || size <= 1) return "?";
  return WideToUtf8(std::wstring(name, size - 1));
}

namespace claim_file {
namespace {

std::wstring Wide(const std::string& path) { return ExtendedLengthPath(NativePath(path).wstring()); }

std::string UniqueBeside(const std::string& path, const char* kind) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  char part[40];
  std::snprintf(part, sizeof part, ".%016llx.%s", static_cast<unsigned long long>(rng()), kind);
  return path + part;
}

std::string ErrorText(DWORD err) { return "error " + std::to_string(err); }

// The text under a new name of its own, flushed: what is put in place later
// is whole.
std::string WriteTemporary(const std::string& path, const std::string& text, std::string& error) {
  const std::string temp = TemporaryBeside(path);
  HANDLE h = CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = "cannot create " + temp + ": " + ErrorText(GetLastError());
    return "";
  }
  DWORD written = 0;
  const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size() && FlushFileBuffers(h);
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(Wide(temp).c_str());
    error = "cannot write " + temp + ": " + ErrorText(err);
    return "";
  }
  return temp;
}

}  // namespace

bool OpenFoundNothing(std::string& error) {
  const DWORD err = GetLastError();
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return true;
  error = ErrorText(err);
  return false;
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING fails when the name exists,
// locally and on an SMB share alike (the server decides): only one of
// several at the same moment gets it.
bool CreateExclusive(const std::string& path, const std::string& text, std::string& error) {
  const std::string temp = WriteTemporary(path, text, error);
  if (temp.empty()) return false;
  if (MoveFileExW(Wide(temp).c_str(), Wide(path).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD err = GetLastError();
  DeleteFileW(Wide(temp).c_str());
  error = err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS ? "exists" : "cannot create " + path + ": " + ErrorText(err);
  return false;
}

bool Replace(const std::string& path, const std::string& text, std::string& error) {
  const std::string temp = WriteTemporary(path, text, error);
  if (temp.empty()) return false;
  if (MoveFileExW(Wide(temp).c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  error = "cannot replace " + path + ": " + ErrorText(GetLastError());
  DeleteFileW(Wide(temp).c_str());
  return false;
}

// MoveFileExW moves a symbolic link or junction itself, never its target.
std::string MoveAside(const std::string& path) {
  const std::string aside = UniqueBeside(path, "old");
  return MoveFileExW(Wide(path).c_str(), Wide(aside).c_str(), 0) ? aside : std::string();
}

bool MoveBack(const std::string& aside, const std::string& path) {
  return MoveFileExW(Wide(aside).c_str(), Wide(path).c_str(), 0) != 0;
}

// DeleteFileW removes a symbolic link itself; a junction (a folder) is
// removed as an empty folder, never with what it leads to.
void Remove(const std::string& path) {
  if (!DeleteFileW(Wide(path).c_str())) RemoveDirectoryW(Wide(path).c_str());
}

}  // namespace claim_file
}  // namespace orvana
