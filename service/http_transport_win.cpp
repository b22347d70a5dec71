// WinHTTP behind the HTTP transport: one synchronous GET per call, with the
// same time-outs and answer caps as the libcurl transport. One session per
// user agent lives for the process, so consecutive requests reuse WinHTTP's
// pooled connection and TLS session.
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/text_win.h"
#include "service/http_transport.h"
#include "service/peer_name.h"
#include "service/progress_pacer.h"
#include "service/proxy_login_win.h"
#include "service/user_proxy_win.h"

namespace orvana {
namespace {

constexpr int kResolveTimeoutMs = 60000;
constexpr int kConnectTimeoutMs = 60000;
constexpr int kIdleTimeoutMs = 30000;  // a transfer that moves nothing this long is aborted

class WinHandle {
 public:
  explicit WinHandle(HINTERNET h = nullptr) : h_(h) {}
  void release() { h_ = nullptr; }
  ~WinHandle() {
    if (h_) WinHttpCloseHandle(h_);
  }
  WinHandle(const WinHandle&) = delete;
  WinHandle& operator=(const WinHandle&) = delete;
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

std::string ErrorText(DWORD code) {
  wchar_t* buf = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                      (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST ? FORMAT_MESSAGE_FROM_HMODULE
                                                                                 : FORMAT_MESSAGE_FROM_SYSTEM);
  const DWORD n = FormatMessageW(flags, GetModuleHandleW(L"winhttp.dll"), code, 0,
                                 reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  const std::string number = std::to_string(code);
  return text.empty() ? "WinHTTP error " + number : WideToUtf8(text) + " (" + number + ")";
}

HttpResponse Failure(const std::string& description) {
  HttpResponse r;
  r.transportError = true;
  r.errorDescription = description;
  return r;
}

HttpResponse LastFailure() { return Failure(ErrorText(GetLastError())); }

// Sessions are shared by every request with the same user agent.
HINTERNET SessionFor(const std::string& userAgent) {
  static std::mutex lock;
  static std::map<std::string, HINTERNET> sessions;
  std::lock_guard<std::mutex> guard(lock);
  auto it = sessions.find(userAgent);
  if (it != sessions.end()) return it->second;
  HINTERNET session = OpenProxySession(Utf8ToWide(userAgent));
  if (!session) return nullptr;
  WinHttpSetTimeouts(session, kResolveTimeoutMs, kConnectTimeoutMs, kIdleTimeoutMs, kIdleTimeoutMs);
  // Compressed answers where this WinHTTP decodes them (Windows 8.1 and
  // later); elsewhere the option is refused and no encoding is asked for.
  DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
  WinHttpSetOption(session, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof(decompression));
  sessions.emplace(userAgent, session);
  return session;
}

struct UrlParts {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring pathAndQuery;
};

bool CrackUrl(const std::string& url, UrlParts& parts) {
  const std::wstring wide = Utf8ToWide(url);
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof(c);
  c.dwSchemeLength = c.dwHostNameLength = c.dwUrlPathLength = c.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &c)) return false;
  if (c.nScheme != INTERNET_SCHEME_HTTPS && c.nScheme != INTERNET_SCHEME_HTTP) return false;
  parts.secure = c.nScheme == INTERNET_SCHEME_HTTPS;
  parts.host.assign(c.lpszHostName, c.dwHostNameLength);
  parts.port = c.nPort;
  parts.pathAndQuery.assign(c.lpszUrlPath, c.dwUrlPathLength);
  parts.pathAndQuery.append(c.lpszExtraInfo, c.dwExtraInfoLength);
  if (parts.pathAndQuery.empty()) parts.pathAndQuery = L"/";
  return !parts.host.empty();
}

bool AddHeaders(HINTERNET request, const HttpRequest& in) {
  for (const auto& [name, value] : in.headers) {
    const std::wstring line = Utf8ToWide(name + ": " + value);
    if (!WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(line.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return false;
    }
  }
  return true;
}

long StatusOf(HINTERNET request) {
  DWORD status = 0, size = sizeof(status);
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  return static_cast<long>(status);
}

// One header of the answer as text, "" when absent.
std::string HeaderOf(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    return {};
  buffer.resize(size / sizeof(wchar_t));
  return WideToUtf8(buffer);
}

// A Content-Length value: a whole number of at most 18 digits, else -1.
long long LengthOf(const std::string& text) {
  if (text.empty() || text.size() > 18) return -1;
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// What the certificate check found wrong, in the words the libcurl build
// uses; from the secure-failure flags, else from the error code alone.
std::string CertificateCauses(DWORD flags, DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID; break;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID; break;
    case ERROR_WINHTTP_SECURE_INVALID_CA: flags |= WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA; break;
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED: flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED; break;
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED; break;
    case ERROR_WINHTTP_SECURE_INVALID_CERT: flags |= WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT; break;
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE; break;
    default: break;
  }
  static const std::pair<DWORD, const char*> names[] = {
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "expired"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "wrong host name"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "untrusted or self-signed"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "revoked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "unable to check revocation"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, "not meant for a server"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "invalid"},
  };
  std::string out;
  for (const auto& [flag, name] : names) {
    if (!(flags & flag)) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Collects the secure-failure flags WinHTTP reports while a request is sent.
struct SecureFailure {
  DWORD flags = 0;
};

void CALLBACK OnRequestStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (status != WINHTTP_CALLBACK_STATUS_SECURE_FAILURE || !context || !info || length < sizeof(DWORD)) return;
  reinterpret_cast<SecureFailure*>(context)->flags |= *static_cast<const DWORD*>(info);
}

bool IsSecureError(DWORD error) {
  return error == ERROR_WINHTTP_SECURE_FAILURE || error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR ||
         !CertificateCauses(0, error).empty();
}

// The secure-failure flags of a certificate, worked out here from the
// system's trust: the chain's own faults and the host name check.
DWORD CheckCertificate(PCCERT_CONTEXT cert, const std::wstring& host) {
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof(para);
  LPSTR serverAuth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para, 0, nullptr, &chain) || !chain)
    return 0;
  DWORD flags = 0;
  const DWORD trust = chain->TrustStatus.dwErrorStatus;
  if (trust & (CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_CTL_IS_NOT_TIME_VALID))
    flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
  if (trust & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN))
    flags |= WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
  if (trust & CERT_TRUST_IS_REVOKED) flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED;
  if (trust & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE;
  // The name alone: every other fault is set aside for this check.
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof(ssl);
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                  SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE | 0x00000080 /* revocation */;
  ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof(policy);
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof(status);
  if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
      status.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH))
    flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID;
  CertFreeCertificateChain(chain);
  return flags;
}

// The issuer of a certificate, most specific part first ("CN=..., O=...").
std::string IssuerOf(PCCERT_CONTEXT cert) {
  DWORD form = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
  const DWORD size = CertGetNameStringW(cert, CERT_NAME_RDN_TYPE, CERT_NAME_ISSUER_FLAG, &form, nullptr, 0);
  if (size <= 1) return {};
  std::wstring name(size, L'\0');
  form = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
  const DWORD got = CertGetNameStringW(cert, CERT_NAME_RDN_TYPE, CERT_NAME_ISSUER_FLAG, &form, name.data(), size);
  if (got <= 1) return {};
  name.resize(got - 1);
  return WideToUtf8(name);
}

// The certificate the server showed on this request, when WinHTTP kept it
// after refusing it; nullptr otherwise. The caller frees it.
PCCERT_CONTEXT ShownCertificate(HINTERNET request) {
  PCCERT_CONTEXT cert = nullptr;
  DWORD size = sizeof(cert);
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size)) return nullptr;
  return cert;
}

// What is known of a refused certificate.
struct RefusedCertificate {
  DWORD flags = 0;     // worked out here, 0 when WinHTTP's own flags say it
  std::string issuer;  // "" when the certificate could not be read
};

// Some WinHTTP builds (Wine's among them) report a refused certificate as a
// bare secure-channel error without the secure-failure flags, and keep no
// certificate on the refused request. The certificate is then fetched on a
// connection of its own, which sends a HEAD for "/" and nothing of the
// request (no login, no query), and is checked here.
RefusedCertificate ProbeCertificate(HINTERNET session, const std::wstring& host, INTERNET_PORT port) {
  WinHandle connect(WinHttpConnect(session, host.c_str(), port, 0));
  if (!connect) return {};
  WinHandle probe(WinHttpOpenRequest(connect.get(), L"HEAD", L"/", nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!probe) return {};
  WinHttpSetTimeouts(probe.get(), 5000, 5000, 5000, 5000);
  DWORD ignore = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                 SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
  WinHttpSetOption(probe.get(), WINHTTP_OPTION_SECURITY_FLAGS, &ignore, sizeof(ignore));
  if (!WinHttpSendRequest(probe.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) return {};
  PCCERT_CONTEXT cert = ShownCertificate(probe.get());
  if (!cert) return {};
  RefusedCertificate seen{CheckCertificate(cert, host), IssuerOf(cert)};
  CertFreeCertificateContext(cert);
  return seen;
}

// A failure before the answer, said in words: the certificate's fault by
// name and its issuer (so IT can tell a TLS-inspecting proxy's authority),
// and whether it happened at the proxy.
HttpResponse SendFailure(DWORD error, const SecureFailure& secure, const std::string& issuer, const std::string& proxy) {
  const std::string text = ErrorText(error);
  const std::string causes = CertificateCauses(secure.flags, error);
  if (!causes.empty())
    return Failure("The server's certificate was refused: " + causes + " (" + text + ")" + IssuedByNote(issuer));
  if (!proxy.empty() && (error == ERROR_WINHTTP_CANNOT_CONNECT || error == ERROR_WINHTTP_NAME_NOT_RESOLVED ||
                         error == ERROR_WINHTTP_TIMEOUT))
    return Failure("Connecting to the proxy " + proxy + " failed (" + text + ")");
  return Failure(text);
}

// The proxy's user and password cannot be in its address on Windows: a
// Negotiate or NTLM proxy gets the signed-in user's own logon, a Basic one
// the login IT stored in the credential store. false: nothing to answer
// with (the 407 stands). storedSent: the stored login went out.
bool AnswerProxyChallenge(HINTERNET request, DWORD& tried, bool& storedSent) {
  DWORD supported = 0, first = 0, target = 0;
  if (!WinHttpQueryAuthSchemes(request, &supported, &first, &target) || target != WINHTTP_AUTH_TARGET_PROXY)
    return false;
  for (DWORD scheme : {static_cast<DWORD>(WINHTTP_AUTH_SCHEME_NEGOTIATE), static_cast<DWORD>(WINHTTP_AUTH_SCHEME_NTLM)}) {
    if (!(supported & scheme) || (tried & scheme)) continue;
    tried |= scheme;
    // The user's own logon is offered to the proxy only (autologon policy low).
    DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
    WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof(policy));
    if (WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr)) return true;
  }
  if ((supported & WINHTTP_AUTH_SCHEME_BASIC) && !(tried & WINHTTP_AUTH_SCHEME_BASIC)) {
    tried |= WINHTTP_AUTH_SCHEME_BASIC;
    const auto login = ReadStoredProxyLogin();
    if (login && WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                                       login->user.c_str(), login->password.c_str(), nullptr)) {
      storedSent = true;
      return true;
    }
  }
  return false;
}

// The overall deadline and a close asked for, checked between reads: a peer
// that trickles a byte now and then never trips the idle time-out.
struct TransferClock {
  const HttpRequest& in;
  ULONGLONG started = GetTickCount64();

  bool Stop(HttpResponse& r) const {
    if (in.closing && in.closing->Requested()) {
      r = Failure(kClosingAbort);
      return true;
    }
    if (in.deadlineSeconds > 0 && GetTickCount64() - started > static_cast<ULONGLONG>(in.deadlineSeconds) * 1000) {
      r = Failure("The transfer took longer than " + std::to_string(in.deadlineSeconds) +
                  " seconds; it was stopped");
      return true;
    }
    return false;
  }
};

// Lets the thread that waits for a paced transfer cut it short: closing the
// request handle is how a synchronous WinHTTP call blocked in a read is
// ended, so a close does not wait for the 30 s receive time-out of a peer
// that went silent. Exactly one side closes the handle.
class RequestCancel {
 public:
  // false: cancelled before the request existed; the caller stops.
  bool Attach(HINTERNET request) {
    std::lock_guard<std::mutex> lock(m_);
    if (cancelled_) return false;
    request_ = request;
    return true;
  }
  // true: the handle was already closed by Cancel and must not be closed again.
  bool Detach() {
    std::lock_guard<std::mutex> lock(m_);
    request_ = nullptr;
    return cancelled_;
  }
  void Cancel() {
    std::lock_guard<std::mutex> lock(m_);
    if (cancelled_) return;
    cancelled_ = true;
    if (request_) WinHttpCloseHandle(request_);
  }
  bool Cancelled() {
    std::lock_guard<std::mutex> lock(m_);
    return cancelled_;
  }

 private:
  std::mutex m_;
  HINTERNET request_ = nullptr;
  bool cancelled_ = false;
};

// Reads the body into the sink or the response; false with r filled on failure.
bool ReadBody(HINTERNET request, const HttpRequest& in, const HttpTransport::BodySink& sink, HttpResponse& r,
              const TransferClock& clock) {
  std::size_t total = 0;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    if (clock.Stop(r)) return false;
    // Waits only until some bytes are there, so the checks above run for
    // every piece that arrives, however small.
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      r = LastFailure();
      return false;
    }
    if (available == 0) return true;
    DWORD got = 0;
    const DWORD want = available < buf.size() ? available : static_cast<DWORD>(buf.size());
    if (!WinHttpReadData(request, buf.data(), want, &got)) {
      r = LastFailure();
      return false;
    }
    if (got == 0) return true;
    total += got;
    if (total > in.maxBodyBytes) {
      r = Failure("The answer is larger than " + std::to_string(in.maxBodyBytes) + " bytes; the transfer was stopped");
      return false;
    }
    if (sink) {
      if (!sink(buf.data(), got)) {
        r = Failure("The transfer was aborted by the receiver");
        return false;
      }
    } else {
      r.body.append(buf.data(), got);
    }
  }
}

class WinHttpTransport : public HttpTransport {
 public:
  HttpResponse Get(const HttpRequest& in, const BodySink& sink) override {
    if (in.onProgress || in.closing) {
      if (auto paced = GetPaced(in, sink)) return std::move(*paced);
    }
    return GetHere(in, sink);
  }

 private:
  static HttpResponse GetHere(const HttpRequest& in, const BodySink& sink, RequestCancel* cancel = nullptr) {
    try {
      return DoGet(in, sink, cancel);
    } catch (const std::exception& e) {
      return Failure(e.what());
    } catch (...) {
      return Failure("Unknown error");
    }
  }

  // A transfer on its helper thread. Shared with that thread, which may
  // outlive the wait: a close does not wait for a transfer it cut.
  struct Job {
    HttpRequest in;  // the caller's, without what the caller owns (close, hook)
    const BodySink* sink = nullptr;  // read only while not given up
    bool toSink = false;
    std::mutex feeding;
    bool givenUp = false;  // by the waiting thread: the sink is no longer fed
    HttpResponse out;
    RequestCancel cancel;
  };
  static DWORD WINAPI RunJob(void* p) {
    const std::unique_ptr<std::shared_ptr<Job>> owned(static_cast<std::shared_ptr<Job>*>(p));
    Job& job = **owned;
    BodySink feed;
    if (job.toSink) {
      feed = [&job](const char* data, std::size_t size) {
        std::lock_guard<std::mutex> lock(job.feeding);
        return !job.givenUp && (*job.sink)(data, size);
      };
    }
    job.out = GetHere(job.in, feed, &job.cancel);
    return 0;
  }

  // The synchronous WinHTTP calls run on a helper thread while this thread
  // waits in short steps, watches for a close and runs the request's
  // progress hook, if any. A close closes the request's handle, which ends a
  // blocked read on Windows (Wine lets it block until the receive time-out),
  // and returns at once without waiting for the helper: the sink is fed no
  // more, so whatever it writes to may go. Nothing (no thread could be
  // started): the caller runs the request itself.
  static std::optional<HttpResponse> GetPaced(const HttpRequest& in, const BodySink& sink) {
    auto job = std::make_shared<Job>();
    job->in = in;
    job->in.closing = nullptr;
    job->in.onProgress = nullptr;
    job->sink = &sink;
    job->toSink = static_cast<bool>(sink);
    auto* handed = new std::shared_ptr<Job>(job);
    HANDLE thread = CreateThread(nullptr, 0, &RunJob, handed, 0, nullptr);
    if (!thread) {
      delete handed;
      return std::nullopt;
    }
    ProgressPacer pacer(in.onProgress);
    while (WaitForSingleObject(thread, ProgressPacer::kWaitMs) == WAIT_TIMEOUT) {
      pacer.Tick();
      if (in.closing && in.closing->Requested()) {
        job->cancel.Cancel();
        std::lock_guard<std::mutex> lock(job->feeding);
        job->givenUp = true;
        break;
      }
    }
    CloseHandle(thread);
    if (job->cancel.Cancelled()) return Failure(kClosingAbort);
    return std::move(job->out);
  }

  static HttpResponse DoGet(const HttpRequest& in, const BodySink& sink, RequestCancel* cancel) {
    const TransferClock clock{in};
    HttpResponse stopped;
    if (clock.Stop(stopped)) return stopped;
    UrlParts url;
    if (!CrackUrl(in.url, url)) return Failure("The URL is invalid");
    HINTERNET session = SessionFor(in.userAgent);
    if (!session) return LastFailure();
    WinHandle connect(WinHttpConnect(session, url.host.c_str(), url.port, 0));
    if (!connect) return LastFailure();
    SecureFailure secure;  // declared before the handle, so it outlives its callbacks
    WinHandle request(WinHttpOpenRequest(connect.get(), L"GET", url.pathAndQuery.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         url.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return LastFailure();
    if (cancel && !cancel->Attach(request.get())) return Failure(kClosingAbort);
    // However the request ends, the handle is closed once: here, or already
    // by the waiting thread's cancel.
    struct Detach {
      RequestCancel* cancel;
      WinHandle& request;
      ~Detach() {
        if (cancel && cancel->Detach()) request.release();
      }
    } detach{cancel, request};
    std::wstring proxy = ApplyUserProxy(session, request.get(), Utf8ToWide(in.url));
    if (proxy.empty()) proxy = SessionFixedProxy(session, url.host);
    const std::string proxyName = WideToUtf8(proxy);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&secure);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context));
    WinHttpSetStatusCallback(request.get(), &OnRequestStatus, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
    // Like the libcurl transport: a redirect is an answer, not followed.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
    if (!AddHeaders(request.get(), in)) return LastFailure();
    DWORD triedSchemes = 0;
    bool storedLoginSent = false;
    for (;;) {
      if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
          !WinHttpReceiveResponse(request.get(), nullptr)) {
        const DWORD error = GetLastError();
        if (cancel && cancel->Cancelled()) return Failure(kClosingAbort);
        std::string issuer;
        if (url.secure && IsSecureError(error)) {
          const bool flagsKnown = secure.flags != 0 || !CertificateCauses(0, error).empty();
          if (PCCERT_CONTEXT cert = ShownCertificate(request.get())) {
            issuer = IssuerOf(cert);
            if (!flagsKnown) secure.flags = CheckCertificate(cert, url.host);
            CertFreeCertificateContext(cert);
          } else {
            const RefusedCertificate seen = ProbeCertificate(session, url.host, url.port);
            if (!flagsKnown) secure.flags = seen.flags;
            issuer = seen.issuer;
          }
        }
        HttpResponse failed = SendFailure(error, secure, issuer, proxyName);
        if (error == ERROR_WINHTTP_SECURE_FAILURE_PROXY && !proxyName.empty())
          failed.errorDescription = "At the proxy " + proxyName + ": " + failed.errorDescription;
        return failed;
      }
      if (StatusOf(request.get()) != 407 || !AnswerProxyChallenge(request.get(), triedSchemes, storedLoginSent)) break;
      HttpResponse stopped;
      if (clock.Stop(stopped)) return stopped;
    }
    HttpResponse r;
    if (clock.Stop(r)) return r;
    r.status = StatusOf(request.get());
    r.reason = HeaderOf(request.get(), WINHTTP_QUERY_STATUS_TEXT);
    r.contentType = HeaderOf(request.get(), WINHTTP_QUERY_CONTENT_TYPE);
    r.location = HeaderOf(request.get(), WINHTTP_QUERY_LOCATION);
    r.retryAfter = HeaderOf(request.get(), WINHTTP_QUERY_RETRY_AFTER);
    r.contentLength = LengthOf(HeaderOf(request.get(), WINHTTP_QUERY_CONTENT_LENGTH));
    // Nothing asks WinHTTP to decompress, so an encoded body arrives as sent.
    r.contentEncoding = HeaderOf(request.get(), WINHTTP_QUERY_CONTENT_ENCODING);
    r.proxy = proxyName;
    if (r.status == 407) {
      r.proxyLogin = storedLoginSent          ? ProxyLoginUse::Sent
                     : ReadStoredProxyLogin() ? ProxyLoginUse::StoredNotSent
                                              : ProxyLoginUse::NoneStored;
    }
    if (!ReadBody(request.get(), in, sink, r, clock)) return r;
    return r;
  }
};

}  // namespace

std::shared_ptr<HttpTransport> DefaultHttpTransport() {
  static const auto transport = std::make_shared<WinHttpTransport>();
  return transport;
}

}  // namespace orvana
