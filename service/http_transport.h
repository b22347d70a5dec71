#pragma once
// The HTTP transport behind the request frame: libcurl on POSIX, WinHTTP on
// Windows. One synchronous GET per call.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/close_request.h"

namespace orvana {

struct HttpRequest {
  std::string url;                                          // with its query
  std::vector<std::pair<std::string, std::string>> headers; // in sending order
  std::string userAgent;
  std::size_t maxBodyBytes = 64u << 20;
  // The whole transfer, connection included, may take at most this long
  // (0: no limit beside the stall limit).
  long deadlineSeconds = 0;
  // When set and requested, the transfer is aborted at the next chance.
  const CloseRequest* closing = nullptr;
  // Run while the transfer waits, about every 40 ms, by whoever watches it;
  // empty: the transfer blocks as a plain synchronous call.
  std::function<void()> onProgress;
};

// What a proxy that answered 407 was given: the login stored for it (in the
// proxy URL on Linux, in the credential store on Windows) or not.
enum class ProxyLoginUse {
  NotAsked,       // no proxy asked for a login
  Sent,           // the stored login went to the proxy, which still refused
  StoredNotSent,  // a login is stored, but the proxy asked for a scheme it cannot answer
  NoneStored,
};

// The words the 407 line ends with ("" for NotAsked).
inline const char* ProxyLoginWords(ProxyLoginUse use) {
  switch (use) {
    case ProxyLoginUse::Sent: return ", proxy login sent";
    case ProxyLoginUse::StoredNotSent: return ", proxy login stored but not sent";
    case ProxyLoginUse::NoneStored: return ", no proxy login stored";
    default: return "";
  }
}

inline constexpr const char* kClosingAbort = "The transfer was stopped because the program is closing";

struct HttpResponse {
  bool transportError = false;   // no answer: description says why
  std::string errorDescription;
  long status = 0;
  std::string reason;            // the status line's reason phrase ("" when none, as over HTTP/2)
  std::string contentType;       // the Content-Type header, "" when none
  std::string location;          // the Location header of a redirect (not followed), "" when none
  std::string retryAfter;        // the Retry-After header, "" when none
  std::string proxy;             // the proxy the request went through, without credentials; "" when direct
  ProxyLoginUse proxyLogin = ProxyLoginUse::NotAsked;  // set when the proxy answered 407
  long long contentLength = -1;  // the Content-Length header, -1 when none (or not a number)
  std::string contentEncoding;   // the Content-Encoding header, "" when none
  bool decoded = false;          // the transport undid contentEncoding: the body is not what was sent
  std::string body;              // when no sink was given
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // With a sink, body bytes go to it as they arrive (it returns false to
  // abort); otherwise they are collected in HttpResponse::body.
  using BodySink = std::function<bool(const char* data, std::size_t size)>;
  virtual HttpResponse Get(const HttpRequest& request, const BodySink& sink = nullptr) = 0;
};

std::shared_ptr<HttpTransport> DefaultHttpTransport();

}  // namespace orvana
