#include "service/curl_transport.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

#include "service/progress_pacer.h"

namespace orvana {
namespace {

// The process-wide share: never cleaned up, since easy handles of any thread
// may still hand connections back to it until the process ends.
class CurlShare {
 public:
  static CURLSH* Get() {
    static CurlShare* share = new CurlShare();
    return share->handle_;
  }

 private:
  CurlShare() {
    curl_global_init(CURL_GLOBAL_ALL);
    handle_ = curl_share_init();
    curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CurlShare*>(self)->locks_[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) { static_cast<CurlShare*>(self)->locks_[data].unlock(); }

  CURLSH* handle_ = nullptr;
  std::mutex locks_[CURL_LOCK_DATA_LAST];
};

struct Transfer {
  const HttpTransport::BodySink* sink;
  std::size_t cap;
  std::size_t received = 0;
  bool overCap = false;
  std::string body;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->received + n > t->cap) {
    t->overCap = true;
    return 0;
  }
  t->received += n;
  if (t->sink && *t->sink) return (*t->sink)(data, n) ? n : 0;
  t->body.append(data, n);
  return n;
}

// Called by libcurl about once a second even while nothing arrives, so a
// close is noticed within a second whatever the peer does.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* closing = static_cast<const CloseRequest*>(user);
  return closing && closing->Requested() ? 1 : 0;
}

std::string TooLarge(std::size_t cap) {
  return "The answer is larger than " + std::to_string(cap) + " bytes; the transfer was stopped";
}

// One easy handle (and the multi handle that drives it) per thread, kept
// from request to request: reset between uses, so nothing of the last
// request's options stays, while its buffers and the share's connection stay.
class KeptHandles {
 public:
  ~KeptHandles() {
    if (multi_) curl_multi_cleanup(multi_);
    if (easy_) curl_easy_cleanup(easy_);
  }
  CURL* Easy() {
    if (!easy_) easy_ = curl_easy_init();
    else curl_easy_reset(easy_);
    return easy_;
  }
  CURLM* Multi() {
    if (!multi_) multi_ = curl_multi_init();
    return multi_;
  }
  // Drops the finished request's options, which point at its own buffers.
  void Release() {
    if (easy_) curl_easy_reset(easy_);
    busy = false;
  }
  bool busy = false;

 private:
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
};

KeptHandles& ThisThreadsHandles() {
  thread_local KeptHandles handles;
  return handles;
}

// Marks the thread's handles in use; a request started from inside another
// one's progress hook gets fresh handles of its own instead.
class HandleLease {
 public:
  HandleLease() : kept_(ThisThreadsHandles()) {
    if (kept_.busy) {
      own_easy_ = curl_easy_init();
      own_multi_ = curl_multi_init();
      return;
    }
    kept_.busy = true;
    leased_ = true;
  }
  ~HandleLease() {
    if (leased_) kept_.Release();
    if (own_multi_) curl_multi_cleanup(own_multi_);
    if (own_easy_) curl_easy_cleanup(own_easy_);
  }
  HandleLease(const HandleLease&) = delete;
  HandleLease& operator=(const HandleLease&) = delete;
  CURL* Easy() { return leased_ ? kept_.Easy() : own_easy_; }
  CURLM* Multi() { return leased_ ? kept_.Multi() : own_multi_; }

 private:
  KeptHandles& kept_;
  bool leased_ = false;
  CURL* own_easy_ = nullptr;
  CURLM* own_multi_ = nullptr;
};

// curl_easy_perform waits up to a second at a time and calls nothing in
// between; this loop waits in short steps so the pacer can let the window's
// events run. Without a hook it is one plain blocking perform.
CURLcode Perform(CURL* e, CURLM* multi, ProgressPacer& pacer) {
  if (!pacer.Active() || !multi) return curl_easy_perform(e);
  if (curl_multi_add_handle(multi, e) != CURLM_OK) return curl_easy_perform(e);
  CURLcode result = CURLE_OK;
  for (int running = 1; running;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    if (running && curl_multi_poll(multi, nullptr, 0, ProgressPacer::kWaitMs, nullptr) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    pacer.Tick();
  }
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) result = msg->data.result;
  }
  curl_multi_remove_handle(multi, e);
  return result;
}

struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HttpResponse CurlTransport::Get(const HttpRequest& request, const BodySink& sink) {
  HttpResponse out;
  CURLSH* share = CurlShare::Get();
  HandleLease handles;
  CURL* e = handles.Easy();
  if (!e) {
    out.transportError = true;
    out.errorDescription = "The HTTP request could not be created";
    return out;
  }
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    curl_slist* next = curl_slist_append(headers.get(), (name + ": " + value).c_str());
    if (next) {
      headers.release();
      headers.reset(next);
    }
  }
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  Transfer t{&sink, request.maxBodyBytes, 0, false, {}};
  curl_easy_setopt(e, CURLOPT_SHARE, share);
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, timeouts_.connectSeconds);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, timeouts_.stallSeconds);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // Lets the demo and the tests trust the stand-in's own certificate; the
  // system's trust store (CA path) stays in force beside it.
  if (const char* ca = std::getenv("ORVANA_CA_FILE"); ca && *ca) curl_easy_setopt(e, CURLOPT_CAINFO, ca);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  // A peer that trickles a byte now and then never trips the stall limit.
  if (request.deadlineSeconds > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT, request.deadlineSeconds);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, request.closing);

  ProgressPacer pacer(request.onProgress);
  const CURLcode rc = Perform(e, handles.Multi(), pacer);
  long connects = 0;
  curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &connects);
  lastNewConnections_ = connects;
  if (rc != CURLE_OK) {
    out.transportError = true;
    if (t.overCap || rc == CURLE_FILESIZE_EXCEEDED) out.errorDescription = TooLarge(request.maxBodyBytes);
    else if (rc == CURLE_ABORTED_BY_CALLBACK) out.errorDescription = kClosingAbort;
    else out.errorDescription = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    return out;
  }
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &out.status);
  const char* contentType = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
    out.contentType = contentType;
  out.body = std::move(t.body);
  return out;
}

std::shared_ptr<HttpTransport> DefaultHttpTransport() {
  static std::shared_ptr<HttpTransport> transport = std::make_shared<CurlTransport>();
  return transport;
}

}  // namespace orvana
