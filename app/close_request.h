#pragma once
// A close asked for while a request runs. The window's closing path, the end
// of the session and the SIGTERM handler set it; the transports abort their
// transfer and the export loop stops after the recording in hand when they
// see it. Setting it is a single lock-free store, so a signal handler may.
#include <atomic>

namespace orvana {

class CloseRequest {
 public:
  void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
  bool Requested() const noexcept {
    return requested_.load(std::memory_order_relaxed) || (follows_ && follows_->Requested());
  }
  // A request worker's context sees the window's close as its own. Set
  // before the worker starts, never changed while it runs.
  void Follow(const CloseRequest* other) noexcept { follows_ = other; }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> requested_{false};
  const CloseRequest* follows_ = nullptr;
};

}  // namespace orvana
