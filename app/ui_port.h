#pragma once
// What the core needs from the window. Nothing in the core shows anything by
// itself: message boxes go through this port, which the main form implements
// and tests fake. The core never lets window events run from inside its
// work: a request's work runs on a thread of its own.
#include <cstddef>
#include <string>

namespace orvana {

// What a message box reports: a failure (the error icon) or a confirmation
// (the information icon).
enum class MessageKind { Error, Information };

class UiPort {
 public:
  virtual ~UiPort() = default;
  // Modal box with only an OK button and the caption "OrvanaIF".
  virtual void MessageBox(const std::string& text, MessageKind kind) = 0;
  // The shell's "open" action on a file or folder.
  virtual void ShellOpen(const std::string& path) = 0;
  // How far the export of an answer has come: `done` of `total` recordings
  // handled; total 0 when the export is over. Nothing by default.
  virtual void ShowExportProgress(std::size_t done, std::size_t total) {
    (void)done;
    (void)total;
  }
  // The local database cannot be opened; `text` is the message box's text.
  // Said once per failure, not per open. The window shows it at most once
  // until DatabaseOpened, and never so that the box holds back a request.
  // Without a window: a plain message box.
  virtual void DatabaseUnavailable(const std::string& text) { MessageBox(text, MessageKind::Error); }
  // The database opens again after DatabaseUnavailable.
  virtual void DatabaseOpened() {}
};

// Shows nothing; used where no window exists (tests, headless tools).
class NullUi : public UiPort {
 public:
  void MessageBox(const std::string&, MessageKind) override {}
  void ShellOpen(const std::string&) override {}
};

}  // namespace orvana
