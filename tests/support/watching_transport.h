#pragma once
// The program's own transport with hooks that run while each transfer waits
// and when it has ended: tests use them to act (ask for a close) in the
// middle of an export, where the program itself lets nothing run.
#include <functional>
#include <memory>
#include <string>

#include "service/http_transport.h"

namespace orvana::test {

class WatchingTransport : public HttpTransport {
 public:
  HttpResponse Get(const HttpRequest& request, const BodySink& sink) override {
    HttpRequest watched = request;
    if (whileWaiting) watched.onProgress = [this, url = request.url] { whileWaiting(url); };
    HttpResponse response = real_->Get(watched, sink);
    if (afterTransfer) afterTransfer(request.url);
    return response;
  }
  // Each runs on the thread of the transfer, with its address.
  std::function<void(const std::string& url)> whileWaiting, afterTransfer;

 private:
  std::shared_ptr<HttpTransport> real_ = DefaultHttpTransport();
};

}  // namespace orvana::test
