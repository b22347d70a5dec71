#pragma once
// The window thread of a test is the test's own thread: what a request's
// worker hands to the window waits here until the test runs it, so a test
// can act as the window (ticks, a dialog, a close) while the worker exports.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace orvana::test {

class WindowQueue {
 public:
  WindowQueue() = default;
  // A screen replaced by a fresh one starts with nothing queued.
  WindowQueue& operator=(WindowQueue&&) noexcept {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.clear();
    return *this;
  }

  void Post(std::function<void()> fn) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      queue_.push_back(std::move(fn));
    }
    posted_.notify_all();
  }

  // Waits until something was posted and runs it.
  void RunOne() {
    std::function<void()> fn;
    {
      std::unique_lock<std::mutex> guard(lock_);
      posted_.wait(guard, [this] { return !queue_.empty(); });
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }

  // Runs what is queued by now, and what that queues in turn, without
  // waiting for more; as the window's loop would between two events.
  void RunQueued() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }

  // Runs what was posted, one at a time, until `done` holds; `between` runs
  // after each, as the window's other events would.
  void RunUntil(const std::function<bool()>& done, const std::function<void()>& between = {}) {
    while (!done()) {
      RunOne();
      if (between) between();
    }
  }

 private:
  std::mutex lock_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace orvana::test
