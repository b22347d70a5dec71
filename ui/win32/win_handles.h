#pragma once
// Owners for the Win32 handles the skin creates, one deleter each. Child
// windows are not owned: they die with their parent.
#include <windows.h>
#undef MessageBox  // names of the program's own methods
#undef RegDeleteValue

#include <memory>
#include <type_traits>

namespace orvana::win {

template <typename H, auto Deleter>
class Owned {
 public:
  Owned() = default;
  explicit Owned(H h) : h_(h) {}
  ~Owned() { reset(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& o) noexcept : h_(o.release()) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  H get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  H release() {
    H h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(H h = nullptr) {
    if (h_) Deleter(h_);
    h_ = h;
  }

 private:
  H h_ = nullptr;
};

inline void DeleteGdi(HGDIOBJ h) { DeleteObject(h); }
inline void DestroyIconHandle(HICON h) { DestroyIcon(h); }
inline void DestroyTopLevel(HWND h) { DestroyWindow(h); }
inline void DestroyMenuHandle(HMENU h) { DestroyMenu(h); }

using OwnedFont = Owned<HFONT, &DeleteGdi>;
using OwnedBrush = Owned<HBRUSH, &DeleteGdi>;
using OwnedIcon = Owned<HICON, &DestroyIconHandle>;  // LoadIconMetric icons only
using OwnedMenu = Owned<HMENU, &DestroyMenuHandle>;   // menus not attached to a window

// Puts back what SelectObject replaced.
class SelectGuard {
 public:
  SelectGuard(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
  ~SelectGuard() { SelectObject(dc_, old_); }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// COM for the UI thread (single-threaded apartment, as the folder chooser needs).
class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (ok_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool ok_;
};

}  // namespace orvana::win
