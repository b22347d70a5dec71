#pragma once
// The three operations of the cloud service on top of one request frame.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "formats/json_value.h"
#include "service/http_transport.h"
#include "service/staged_file.h"

namespace orvana {

// How a transfer ended, so the caller can tell a stop of the service from
// one of the workstation; the log lines say the rest.
enum class TransferEnd {
  Done,         // status 200 (and for a PDF: kept)
  Unreached,    // no answer: connection, name, TLS, time-out, abort
  LoginRefused, // HTTP 401 or 403
  ServerError,  // HTTP 500 and up
  OtherStatus,  // any other status
  NotPdf,       // status 200, but the body is no PDF
  CutShort,     // status 200 and a PDF's beginning, but not the whole of it
  NameRefused,  // a PDF name that would leave the folder: nothing asked
  SaveFailed,   // the PDF could not be written to its folder
};

// Overall deadlines besides the 30 s stall limit, so a peer that trickles a
// byte now and then cannot hold a request for ever. Both allow the largest
// accepted answer at about 75 kB/s (0.6 Mbit/s, a poor ADSL line): 64 MiB in
// 15 minutes, a 512 MiB PDF in 2 hours.
inline constexpr long kJsonDeadlineSeconds = 15 * 60;
inline constexpr long kPdfDeadlineSeconds = 2 * 60 * 60;

// How a text transfer (a ticker or a timespan) ended and what came of it.
struct TextTransfer {
  TransferEnd end = TransferEnd::Unreached;
  std::string body;   // the answer's text as received, without a byte order mark
  std::string error;  // why no answer came; "" when one did
  // What the answer's reading, the status line and the message box take:
  // the answer, or the reason there is none.
  std::string Shown() const { return error.empty() ? body : error; }
};

class ServiceClient {
 public:
  // Uses the process-wide libcurl transport unless one is given.
  explicit ServiceClient(AppContext& app, std::shared_ptr<HttpTransport> transport = nullptr);

  TextTransfer FetchTicker(bool week);
  // Nothing is asked without both days; the transfer then ends as OtherStatus.
  TextTransfer FetchTimespan(const std::string& from, const std::string& to);
  // The same as the text shown for it; `end`, when given, receives how the
  // transfer ended.
  std::string GetTicker(bool week, TransferEnd* end = nullptr) { return Shown(FetchTicker(week), end); }
  std::string GetTimespan(const std::string& from, const std::string& to, TransferEnd* end = nullptr) {
    return Shown(FetchTimespan(from, to), end);
  }
  // Full path of the saved PDF, or "" when nothing was saved. With `staged`,
  // a good download is not put in place but handed over still staged (the
  // path is where it will go): a PDF fetched ahead of its turn must not
  // stand in the folder before the rows of the recordings ahead of it.
  std::string DownloadPdf(const std::string& fileName, TransferEnd* end = nullptr,
                          std::unique_ptr<StagedFile>* staged = nullptr);
  // Puts a download handed over by DownloadPdf in place: its path, or "" (a
  // failed save, logged as DownloadPdf logs it).
  std::string CommitStagedPdf(std::unique_ptr<StagedFile> file, TransferEnd* end = nullptr);

  // A PDF put in place for a recording that was then held back (its INI
  // file, shortcut or row could not be written): the recording's next try
  // takes it as it is rather than fetching it again, as long as the file is
  // still the one put there (same size, same time of last change). Kept
  // for as long as this client lives; Forget when the recording is stored.
  void KeepPdf(const std::string& fileName, const std::string& path);
  std::string KeptPdf(const std::string& fileName) const;  // its path, or ""
  void ForgetPdf(const std::string& fileName);
  // The path of a PDF that already stands whole under this name in the PDF
  // folder (a plain file of one link, the PDF marker in its first and
  // "%%EOF" in its last kilobyte), or "". Such a file was put there by an
  // export that ended before its row: another workstation's that was
  // stopped, or this one's before a crash. Whole, it need not be fetched.
  std::string WholePdfInFolder(const std::string& fileName) const;

  // The transport, for downloads run beside this client on other threads.
  const std::shared_ptr<HttpTransport>& Transport() const { return transport_; }

 private:
  // login: "user:password" as the bytes to send (UTF-8, or ISO-8859-1 on the second try).
  HttpRequest MakeRequest(const std::string& url, const char* userAgent, std::size_t cap,
                          const std::string& login) const;
  HttpResponse Send(const HttpRequest& request, const HttpTransport::BodySink& sink);
  // An address as the log shows it: no query, no secret, one line.
  std::string LogUrl(const std::string& url) const;
  TextTransfer GetText(const std::string& what, const std::string& url, const std::string& logUrl);
  static std::string Shown(const TextTransfer& t, TransferEnd* end) {
    if (end) *end = t.end;
    return t.Shown();
  }

  AppContext& app_;
  std::shared_ptr<HttpTransport> transport_;
  struct KeptFile {
    std::string path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type changed;
  };
  mutable std::mutex keptLock_;
  std::map<std::string, KeptFile> kept_;
};

// Query part of every request; carries the API key, so it never reaches the log.
std::string ServiceQuery(const RuntimeConfig& cfg);
// The Base64 form of the bytes as they are (the login is UTF-8 text).
std::string Base64Encode(const std::string& value);
JsonValue ParseAnswer(const std::string& text);
// The end of a transfer that got an answer with this status.
TransferEnd EndOfStatus(long status);
// Answers from this size on keep the records in their lists as text until
// each is read (a full tree would take several times the text); the tree
// then keeps `text` alive.
inline constexpr std::size_t kRecordingsWaitFrom = 1024 * 1024;
JsonValue ParseAnswer(const std::shared_ptr<const std::string>& text);

}  // namespace orvana
