#pragma once
// What the request cycle, the credential check and the settings handlers need
// from the main window. The window implements it; tests fake it, so the whole
// cycle runs without a display.
#include <cstdint>
#include <functional>
#include <string>

#include "app/datetime.h"
#include "app/runtime_config.h"

namespace orvana {

enum class StatusColour { Black, Red };

class RequestView {
 public:
  virtual ~RequestView() = default;

  // The status line: text and its colour.
  virtual void SetStatus(const std::string& text, StatusColour colour) = 0;
  // The countdown text beside its caption.
  virtual void SetCountdownText(const std::string& text) = 0;
  // The caption of the manual request's button.
  virtual void SetRequestCaption(const std::string& caption) = 0;
  // The records view's page caption ("Page 2 of 5").
  virtual void SetPageLabel(const std::string& text) = 0;
  // Rebuilds the records view for a page.
  virtual void ShowRecordsPage(int32_t page) = 0;
  // The records view's current page and page count.
  virtual int32_t ScrollValue() = 0;
  virtual int32_t ScrollMax() = 0;
  // The first day of the week a manual request asks for.
  virtual DateTime PickedDate() = 0;
  // Settings page: folder boxes and the export-mode button after a refresh.
  virtual void ShowSettingsValues(const std::string& recordsFolder, const std::string& linkFolder,
                                  ExportMode exportMode) = 0;
  // The one-second tick that drives the countdown; off while a request runs.
  virtual void SetTimerEnabled(bool enabled) = 0;
  // Called from a request's worker thread: `fn` runs later on the window
  // thread, in the order of the calls. Never runs it in the caller.
  virtual void RunOnWindowThread(std::function<void()> fn) = 0;
};

// One request at a time. A request works on its own thread while the window
// runs on, so a timer tick or a button press can arrive while one is still
// running; they check the gate first. Only the window thread touches it.
class RequestGate {
 public:
  bool Busy() const { return busy_; }
  void Take() { Set(true); }
  void Release() { Set(false); }
  // Told when a request starts and when it ends (the window greys out the
  // buttons that would start another).
  std::function<void(bool busy)> onChange;

  class Hold {
   public:
    explicit Hold(RequestGate& gate) : gate_(gate) { gate_.Take(); }
    ~Hold() { gate_.Release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    RequestGate& gate_;
  };

 private:
  bool busy_ = false;
  void Set(bool busy) {
    busy_ = busy;
    if (onChange) {
      try {
        onChange(busy);
      } catch (...) {
      }
    }
  }
};

}  // namespace orvana
