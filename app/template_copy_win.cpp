#include <windows.h>

#include <random>
#include <vector>
#include <system_error>

#include "app/native_path.h"
#include "app/plain_file.h"
#include "app/template_copy.h"

namespace orvana {
namespace {

std::string LastErrorText() { return std::system_category().message(static_cast<int>(::GetLastError())); }

// The bytes of `source` into the open `out`, then flushed.
std::string Fill(const std::string& source, HANDLE out) {
  HANDLE in = ::CreateFileW(IoPath(source).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return source + ": " + LastErrorText();
  std::vector<char> buf(1 << 16);
  std::string error;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
      error = source + ": " + LastErrorText();
      break;
    }
    if (got == 0) break;
    DWORD written = 0;
    if (!::WriteFile(out, buf.data(), got, &written, nullptr) || written != got) {
      error = LastErrorText();
      break;
    }
  }
  ::CloseHandle(in);
  if (error.empty() && !::FlushFileBuffers(out)) error = LastErrorText();
  return error;
}

}  // namespace

std::string CopyTemplateInto(const std::string& source, const std::string& target, bool replace) {
  const std::string part = target + ".part" + std::to_string(std::random_device{}());
  std::string refused;
  // CREATE_NEW: nothing planted under the staging name is written through.
  HANDLE h = static_cast<HANDLE>(OpenPlainFile(part, GENERIC_WRITE, 0, CREATE_NEW, refused));
  // The staging name is random; the caller names the file.
  if (!h) return refused.empty() ? LastErrorText() : part + " is " + refused;
  std::string error = Fill(source, h);
  ::CloseHandle(h);
  const std::wstring from = IoPath(part).wstring();
  if (error.empty()) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when another process
    // provisioned the file meanwhile; its file stays. A reparse point
    // standing at `target` is replaced itself, never followed.
    if (!::MoveFileExW(from.c_str(), IoPath(target).wstring().c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
      const DWORD err = ::GetLastError();
      if (replace || (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS)) error = LastErrorText();
    }
  }
  ::DeleteFileW(from.c_str());
  return error;
}

}  // namespace orvana
