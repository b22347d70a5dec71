#include "service/curl_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "service/peer_name.h"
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
  // From the last status line and its headers (a proxy's answer to a tunnel
  // comes first, the server's own after it).
  std::string reason;
  std::string location;
  std::string retryAfter;
  std::string contentEncoding;
  bool proxyLoginSent = false;  // a request or tunnel request carried Proxy-Authorization
};

std::string Trimmed(std::string_view v) {
  const std::size_t b = v.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const std::size_t e = v.find_last_not_of(" \t\r\n");
  return std::string(v.substr(b, e - b + 1));
}

bool NameIs(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char a = line[i], b = name[i];
    if ((a >= 'A' && a <= 'Z' ? a + 32 : a) != (b >= 'A' && b <= 'Z' ? b + 32 : b)) return false;
  }
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (line.substr(0, 5) == "HTTP/") {
    // "HTTP/1.1 503 Service Unavailable": the reason follows the second blank.
    t->reason.clear();
    t->location.clear();
    t->retryAfter.clear();
    t->contentEncoding.clear();
    const std::size_t code = line.find(' ');
    const std::size_t text = code == std::string_view::npos ? code : line.find(' ', code + 1);
    if (text != std::string_view::npos) t->reason = Trimmed(line.substr(text + 1));
  } else if (NameIs(line, "Location")) {
    t->location = Trimmed(line.substr(9));
  } else if (NameIs(line, "Retry-After")) {
    t->retryAfter = Trimmed(line.substr(12));
  } else if (NameIs(line, "Content-Encoding")) {
    t->contentEncoding = Trimmed(line.substr(17));
  }
  return n;
}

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

// Sees the request heads as they go out, only to tell whether the proxy
// was given the login; nothing of them is kept.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_HEADER_OUT) return 0;
  const std::string_view head(data, size);
  for (std::size_t at = 0; at < head.size();) {
    if (NameIs(head.substr(at), "Proxy-Authorization")) static_cast<Transfer*>(user)->proxyLoginSent = true;
    const std::size_t end = head.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return 0;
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
// between; this loop waits in short steps so the pacer can run the
// request's progress hook. Without a hook it is one plain blocking perform.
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

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

std::string EnvValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

struct ProxyChoice {
  std::string url;     // as given to libcurl ("" for none), with its credentials
  std::string shown;   // scheme, host and port only, for the log
  bool login = false;  // the URL carries a user (and password) for the proxy
};

// The URL's host, without brackets, port, user or path.
std::string HostOf(const std::string& url) {
  std::size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  std::size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') return Lower(authority.substr(1, authority.find(']') - 1));
  return Lower(authority.substr(0, authority.find(':')));
}

// The no_proxy rules of libcurl: "*" for every host; otherwise a comma or
// blank separated list of names (matching the name and its sub-domains) and
// addresses.
bool Bypassed(const std::string& host, const std::string& noProxy) {
  std::size_t i = 0;
  while (i < noProxy.size()) {
    const std::size_t end = noProxy.find_first_of(", ", i);
    std::string entry = Lower(noProxy.substr(i, end == std::string::npos ? std::string::npos : end - i));
    i = end == std::string::npos ? noProxy.size() : end + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry[0] == '.') entry.erase(0, 1);
    if (!entry.empty() && entry.front() == '[' && entry.back() == ']') entry = entry.substr(1, entry.size() - 2);
    if (host == entry) return true;
    if (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
        host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

// The proxy libcurl would take from the environment for this URL.
ProxyChoice ProxyFor(const std::string& url) {
  const bool secure = Lower(url.substr(0, 8)) == "https://";
  // Like libcurl: http_proxy only in lower case (HTTP_PROXY can be set by a
  // web server's CGI environment).
  std::string proxy = secure ? EnvValue("https_proxy") : EnvValue("http_proxy");
  if (proxy.empty() && secure) proxy = EnvValue("HTTPS_PROXY");
  if (proxy.empty()) proxy = EnvValue("all_proxy");
  if (proxy.empty()) proxy = EnvValue("ALL_PROXY");
  if (proxy.empty()) return {};
  std::string noProxy = EnvValue("no_proxy");
  if (noProxy.empty()) noProxy = EnvValue("NO_PROXY");
  if (Bypassed(HostOf(url), noProxy)) return {};
  // What the log may show: no user, no password.
  std::string shown = proxy;
  const std::size_t schemeEnd = shown.find("://");
  const std::size_t hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  const std::size_t at = shown.find('@', hostStart);
  const std::size_t pathStart = shown.find('/', hostStart);
  const bool login = at != std::string::npos && (pathStart == std::string::npos || at < pathStart);
  if (login) shown.erase(hostStart, at + 1 - hostStart);
  if (const std::size_t slash = shown.find('/', hostStart); slash != std::string::npos) shown.resize(slash);
  return {proxy, shown, login};
}

ProxyLoginUse LoginUse(const ProxyChoice& proxy, const Transfer& t) {
  if (t.proxyLoginSent) return ProxyLoginUse::Sent;
  return proxy.login ? ProxyLoginUse::StoredNotSent : ProxyLoginUse::NoneStored;
}

// One "key = value" of OpenSSL's one-line name form as "key=value": the
// quotes around a value with separators dropped, \XX and \c escapes undone.
std::string PlainEntry(std::string_view entry) {
  const std::size_t eq = entry.find(" = ");
  if (eq == std::string_view::npos) return std::string(entry);
  std::string out(entry.substr(0, eq));
  out += '=';
  std::string_view value = entry.substr(eq + 3);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  const auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
    } else if (i + 2 < value.size() && hex(value[i + 1]) >= 0 && hex(value[i + 2]) >= 0) {
      out += static_cast<char>(hex(value[i + 1]) << 4 | hex(value[i + 2]));
      i += 2;
    } else {
      out += value[++i];
    }
  }
  return out;
}

// The issuer as Windows shows it, most specific part first ("CN=..., O=...,
// C=..."), from OpenSSL's one-line form in certificate order ("C = DE, O =
// ..., CN = ..."). Another TLS library's form is kept as it comes.
std::string IssuerText(std::string_view oneLine) {
  if (oneLine.find(" = ") == std::string_view::npos) return std::string(oneLine);
  std::vector<std::string> entries;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= oneLine.size(); ++i) {
    if (i < oneLine.size() && oneLine[i] == '\\') {
      ++i;
    } else if (i < oneLine.size() && oneLine[i] == '"') {
      quoted = !quoted;
    } else if (i == oneLine.size() || (!quoted && oneLine.compare(i, 2, ", ") == 0)) {
      entries.push_back(PlainEntry(oneLine.substr(start, std::min(i, oneLine.size()) - start)));
      start = i + 2;
      ++i;
    }
  }
  std::string out;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) out += (out.empty() ? "" : ", ") + *it;
  return out;
}

struct EasyDeleter {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};

// The issuer of the certificate the server showed, after the check refused
// it: libcurl hands out a chain only once it was accepted, so it is read on
// a connection of its own that takes any certificate, sends nothing of the
// request (no login, no query) and shares no cache with the others. "" when
// it cannot be read.
std::string RefusedCertificateIssuer(const std::string& url, const ProxyChoice& proxy, const CloseRequest* closing) {
  std::unique_ptr<CURL, EasyDeleter> e(curl_easy_init());
  if (!e) return {};
  curl_easy_setopt(e.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(e.get(), CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e.get(), CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(e.get(), CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(e.get(), CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(e.get(), CURLOPT_CERTINFO, 1L);
  curl_easy_setopt(e.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e.get(), CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(e.get(), CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(e.get(), CURLOPT_PROXY, proxy.url.c_str());
  curl_easy_setopt(e.get(), CURLOPT_NOPROXY, "");
  curl_easy_setopt(e.get(), CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  curl_easy_setopt(e.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e.get(), CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(e.get(), CURLOPT_XFERINFODATA, closing);
  if (curl_easy_perform(e.get()) != CURLE_OK) return {};
  curl_certinfo* chain = nullptr;
  if (curl_easy_getinfo(e.get(), CURLINFO_CERTINFO, &chain) != CURLE_OK || !chain || chain->num_of_certs < 1)
    return {};
  constexpr std::string_view kIssuer = "Issuer:";
  for (const curl_slist* field = chain->certinfo[0]; field; field = field->next) {
    const std::string_view text(field->data);
    if (text.substr(0, kIssuer.size()) == kIssuer) return IssuerText(text.substr(kIssuer.size()));
  }
  return {};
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
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  // Every encoding this libcurl can decode is offered and decoded; the caps
  // count the decoded bytes.
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  // The proxy is chosen here from the environment, as libcurl would, so a
  // failure can say that it happened at the proxy.
  const ProxyChoice proxy = ProxyFor(request.url);
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOPROXY, "");
  // Whatever scheme the proxy asks for (Basic, Digest, NTLM, Negotiate), with
  // the user and password of the proxy URL.
  curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  // With a login for the proxy, the heads that go out tell whether it was
  // sent (libcurl hands them to the debug hook only when verbose).
  if (proxy.login) {
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &OnDebug);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, &t);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
  }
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
  out.proxy = proxy.shown;
  if (rc != CURLE_OK) {
    out.transportError = true;
    if (t.overCap || rc == CURLE_FILESIZE_EXCEEDED) out.errorDescription = TooLarge(request.maxBodyBytes);
    else if (rc == CURLE_ABORTED_BY_CALLBACK) out.errorDescription = kClosingAbort;
    else out.errorDescription = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    if (!proxy.shown.empty()) {
      long tunnel = 0;
      curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &tunnel);
      if (tunnel == 407) {
        out.proxyLogin = LoginUse(proxy, t);
        out.errorDescription = "The proxy " + proxy.shown + " refused the request with 407 Proxy Authentication Required (" +
                               out.errorDescription + ")" + ProxyLoginWords(out.proxyLogin);
      } else if (tunnel >= 300)
        out.errorDescription = "The proxy " + proxy.shown + " refused the tunnel with status " +
                               std::to_string(tunnel) + " (" + out.errorDescription + ")";
      else if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_PROXY)
        out.errorDescription = "Connecting to the proxy " + proxy.shown + " failed (" + out.errorDescription + ")";
    }
    // So IT can tell a TLS-inspecting proxy's certificate authority.
    if (rc == CURLE_PEER_FAILED_VERIFICATION)
      out.errorDescription += IssuedByNote(RefusedCertificateIssuer(request.url, proxy, request.closing));
    return out;
  }
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &out.status);
  if (out.status == 407 && !proxy.shown.empty()) out.proxyLogin = LoginUse(proxy, t);
  out.reason = std::move(t.reason);
  out.retryAfter = std::move(t.retryAfter);
  const char* redirect = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) out.location = redirect;
  else out.location = std::move(t.location);
  const char* contentType = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
    out.contentType = contentType;
  curl_off_t length = -1;
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) out.contentLength = length;
  // libcurl undoes every encoding it was offered (it offers only those it
  // can undo) and fails the transfer on any other.
  out.contentEncoding = std::move(t.contentEncoding);
  out.decoded = !out.contentEncoding.empty() && out.contentEncoding != "identity";
  out.body = std::move(t.body);
  return out;
}

std::shared_ptr<HttpTransport> DefaultHttpTransport() {
  static std::shared_ptr<HttpTransport> transport = std::make_shared<CurlTransport>();
  return transport;
}

}  // namespace orvana
