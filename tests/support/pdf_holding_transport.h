#pragma once
// A transport for tests that act as the window while a request's worker
// exports: the program's own transport, with one PDF held on demand.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "service/http_transport.h"

namespace orvana::test {

// The transport of the program, except that a PDF's transfer, once ended,
// can be held there until the window lets it go: the test then knows the
// worker is in the middle of an export while the window does something.
class PdfHoldingTransport : public HttpTransport {
 public:
  HttpResponse Get(const HttpRequest& request, const BodySink& sink) override {
    HttpResponse response = real_->Get(request, sink);
    if (request.url.find("/download/pdf/") == std::string::npos) return response;
    std::unique_lock<std::mutex> guard(lock_);
    if (!armed_ || request.url.find(only_) == std::string::npos) return response;
    armed_ = false;
    held_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return !held_; });
    return response;
  }
  // The next PDF to arrive (whose address holds `only`) is held.
  void HoldNext(const std::string& only = "/download/pdf/") {
    std::lock_guard<std::mutex> guard(lock_);
    armed_ = true;
    only_ = only;
  }
  // Window side: waits until a PDF is held.
  void WaitHeld() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(lock_);
    held_ = false;
    changed_.notify_all();
  }

 private:
  std::shared_ptr<HttpTransport> real_ = DefaultHttpTransport();
  std::mutex lock_;
  std::condition_variable changed_;
  bool armed_ = false, held_ = false;
  std::string only_;
};

}  // namespace orvana::test
