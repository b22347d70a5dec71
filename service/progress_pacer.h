#pragma once
// Runs a request's progress hook while its transfer waits: the transport
// calls Tick from its wait loop (and its progress callback), and the hook
// runs when the last run is at least kEvery ago. The program's own requests
// set none (their work runs off the window thread); a caller that watches a
// transfer, such as a test, does.
#include <chrono>
#include <functional>
#include <utility>

namespace orvana {

class ProgressPacer {
 public:
  static constexpr std::chrono::milliseconds kEvery{40};
  // How long a transport may wait for the network between two Ticks.
  static constexpr int kWaitMs = 10;

  explicit ProgressPacer(std::function<void()> hook)
      : hook_(std::move(hook)), last_(std::chrono::steady_clock::now()) {}

  bool Active() const { return static_cast<bool>(hook_); }

  void Tick() {
    if (!hook_ || running_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kEvery) return;
    running_ = true;
    try {
      hook_();
    } catch (...) {
      // the window's trouble must not end the transfer
    }
    running_ = false;
    last_ = std::chrono::steady_clock::now();
  }

 private:
  std::function<void()> hook_;
  std::chrono::steady_clock::time_point last_;
  bool running_ = false;
};

}  // namespace orvana
