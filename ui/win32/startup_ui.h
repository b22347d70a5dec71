#pragma once
// The message interface before the main window exists (start-up refusals,
// database messages): plain message boxes without an owner.
#include "app/ui_port.h"

#undef MessageBox

namespace orvana::win {

class StartupUi : public UiPort {
 public:
  void MessageBox(const std::string& text, MessageKind kind) override;
  void ShellOpen(const std::string& path) override;
};

}  // namespace orvana::win
