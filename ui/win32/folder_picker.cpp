/*
 * Shows the shell's folder chooser over owner and returns the chosen file-system folder as UTF-8,
 * or "" on any failure or cancel; ComRelease releases each COM pointer on every return path.
 */
#include "ui/win32/folder_picker.h"

#include <shobjidl.h>

#include "app/platform/text_win.h"

namespace orvana::win {
namespace {

template <typename T>
struct ComRelease {
  T* p = nullptr;
  ~ComRelease() {
    if (p) p->Release();
  }
};

}  // namespace

std::string PickFolder(HWND owner, const wchar_t* title) {
  ComRelease<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(&dialog.p))))
    return {};
  FILEOPENDIALOGOPTIONS options = 0;
  dialog.p->GetOptions(&options);
  // The existing options are kept; FOS_FORCEFILESYSTEM keeps virtual folders out, so
  // SIGDN_FILESYSPATH below can succeed.
  dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  dialog.p->SetTitle(title);
  // HRESULT_FROM_WIN32(ERROR_CANCELLED) is the user's "Cancel", not a fault.
  if (FAILED(dialog.p->Show(owner))) return {};
  ComRelease<IShellItem> item;
  if (FAILED(dialog.p->GetResult(&item.p))) return {};
  wchar_t* path = nullptr;
  if (FAILED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return {};
  std::string utf8 = to_utf8(path);
  // The shell allocated the name with the COM allocator, so it is freed with CoTaskMemFree, but
  // only after the conversion has copied it.
  CoTaskMemFree(path);
  return utf8;
}

}  // namespace orvana::win
