#include <windows.h>

#include "app/data_folder_check.h"
#include "app/native_path.h"
#include "app/platform/final_path_win.h"
#include "app/platform/text_win.h"

namespace orvana {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

}  // namespace

std::string WhyDataFolderUntrusted(const std::string& folder) {
  const std::wstring path = ExtendedLengthPath(NativePath(folder).wstring());
  Handle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.ok()) return "";
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return "a reparse point (junction or symbolic link)";
  // A link that the system followed all the same (Wine opens the target of
  // a symbolic link even when asked not to): the handle then leads to
  // another place than the folder's own parent does.
  const std::wstring parentPath = NativePath(folder).parent_path().wstring();
  Handle parent(CreateFileW(ExtendedLengthPath(parentPath).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!parent.ok()) return "";
  const std::wstring reached = FinalPath(h.get());
  const std::wstring parentReached = FinalPath(parent.get());
  if (reached.empty() || parentReached.empty()) return "";
  const std::wstring expected = parentReached + L"\\" + NativePath(folder).filename().wstring();
  if (!SamePath(reached, expected)) return "a link to " + to_utf8(reached);
  return "";
}

}  // namespace orvana
