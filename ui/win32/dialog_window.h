#pragma once
// The recording dialog's window (a DIALOGEX resource) as the DialogForm's
// screen: its buttons call the form's actions, its close ends it.
#include <windows.h>
#undef MessageBox  // names of the program's own methods
#undef RegDeleteValue

#include "forms/dialog_form.h"
#include "forms/screen.h"
#include "ui/win32/win_handles.h"

namespace orvana::win {

class DialogWindow : public DialogScreen {
 public:
  DialogWindow(HINSTANCE instance, DialogForm& form) : instance_(instance), form_(form) {}
  // Modal, owned by `owner`; returns when the dialog closes.
  void ShowModal(HWND owner);
  void Close();
  HWND Hwnd() const { return hwnd_; }

  void SetText(ControlId id, const std::string& text) override;
  std::string Text(ControlId id) override;

 private:
  HINSTANCE instance_;
  DialogForm& form_;
  HWND hwnd_ = nullptr;
  OwnedFont font_;

  static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR OnMessage(UINT msg, WPARAM wp);
  void End(int result);
  void CentreOnOwner();
  // The pages' font (the message font at the window's DPI) for every
  // control, and the places and size of the template scaled to it.
  void ApplyMessageFont();
};

}  // namespace orvana::win
