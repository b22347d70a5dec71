#pragma once
// The libcurl transport (POSIX). One easy handle per thread, reset and
// reused by each request; all requests share one process-wide connection,
// TLS-session and DNS cache, so consecutive requests to the service reuse
// their connection.
#include <atomic>

#include "service/http_transport.h"

namespace orvana {

struct CurlTimeouts {
  long connectSeconds = 60;  // giving up on a connection that does not open
  long stallSeconds = 30;    // a transfer that moves nothing this long is aborted
};

class CurlTransport : public HttpTransport {
 public:
  explicit CurlTransport(CurlTimeouts timeouts = {}) : timeouts_(timeouts) {}

  HttpResponse Get(const HttpRequest& request, const BodySink& sink = nullptr) override;

  // New connections the last request had to open (0: it reused one).
  long LastNewConnections() const { return lastNewConnections_; }

 private:
  CurlTimeouts timeouts_;
  std::atomic<long> lastNewConnections_{0};
};

}  // namespace orvana
