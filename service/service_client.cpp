#include "service/service_client.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>

#include "app/file_name_check.h"
#include "app/folders.h"
#include "app/native_path.h"
#include "app/plain_file.h"
#include "formats/json.h"
#include "service/answer_log_text.h"
#include "service/service_text.h"
#include "service/staged_file.h"

namespace orvana {
namespace {

constexpr const char* kDataAgent = "OrvanaIF HTTP 1.0.2";
constexpr const char* kPdfAgent = "OrvanaIni HTTP 1.0.2";
constexpr std::size_t kJsonCap = std::size_t{64} << 20;
constexpr std::size_t kPdfCap = std::size_t{512} << 20;
// PDF readers accept the "%PDF-" header anywhere in the first kilobyte.
constexpr std::size_t kPdfMarkerWithin = 1024;
// What the log keeps of a body that was not a PDF.
constexpr std::size_t kLoggedPdfHead = 200;
// Every PDF ends with this marker; writers may follow it with a few bytes
// (line ends, padding), never with a kilobyte.
constexpr std::string_view kPdfEnd = "%%EOF";
constexpr std::size_t kPdfEndWithin = 1024;

bool LooksLikePdf(std::string_view head) { return head.find("%PDF-") != std::string_view::npos; }
bool EndsAsPdf(std::string_view tail) { return tail.find(kPdfEnd) != std::string_view::npos; }

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A JSON answer begins, after blanks, with an object or an array.
bool LooksLikeJson(std::string_view body) {
  const std::size_t at = body.find_first_not_of(" \t\r\n");
  return at != std::string_view::npos && (body[at] == '{' || body[at] == '[');
}

bool Announces(const std::string& contentType, std::string_view kind) {
  std::string lower = contentType;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower.find(kind) != std::string::npos;
}

// A header value as the note shows it: one line, not endless.
std::string Cut(const std::string& value) {
  constexpr std::size_t kMax = 300;
  return value.size() > kMax ? value.substr(0, kMax) + "..." : value;
}

// A body compressed by the server and left so by the transport reads as
// junk; the line says why ("" when the body is as the server meant it).
std::string UndecodedEncoding(const HttpResponse& r) {
  if (r.contentEncoding.empty() || r.decoded || r.contentEncoding == "identity") return {};
  return ", content encoding " + Cut(r.contentEncoding) + " not decoded";
}

// The line written beside the fixed failure lines: what HTTP said, which the
// body alone does not show (an empty 503, a redirect, a gateway's page).
std::string AnswerNote(const RuntimeConfig& cfg, const std::string& what, const HttpResponse& r,
                       std::string_view expected, bool wrongContent) {
  std::string reason = r.reason.empty() ? StandardReason(r.status) : r.reason;
  std::string line = "HTTP answer to " + what + ": " + std::to_string(r.status);
  if (!reason.empty()) line += " " + Cut(reason);
  if (r.status >= 300 && r.status < 400) {
    line += ", redirect not followed";
    if (!r.location.empty()) line += ", Location: " + Cut(LoggableUrl(r.location));
  }
  if (!r.retryAfter.empty()) line += ", Retry-After: " + Cut(r.retryAfter);
  if (wrongContent || !Announces(r.contentType, expected))
    line += ", content type " + (r.contentType.empty() ? std::string("none") : Cut(r.contentType));
  if (r.status == 407 && !r.proxy.empty()) line += ", from the proxy " + r.proxy;
  if (r.status == 407) line += ProxyLoginWords(r.proxyLogin);
  line += UndecodedEncoding(r);
  return LoggableAnswer(cfg, line);
}

// The login of the Authorization header: UTF-8, as current servers expect.
std::string Utf8Login(const RuntimeConfig& cfg) { return cfg.userName + ":" + cfg.password; }

// The second try after a refused login: servers written for the older
// convention compare ISO-8859-1 bytes. Only for a login that holds
// characters outside US-ASCII, each of which ISO-8859-1 has.
std::optional<std::string> Latin1Login(const RuntimeConfig& cfg) {
  const std::string login = Utf8Login(cfg);
  if (IsAscii(login)) return std::nullopt;
  bool exact = false;
  std::string bytes = TextToLatin1Bytes(login, &exact);
  if (!exact) return std::nullopt;
  return bytes;
}

// A file name that stays inside the PDF folder and names a file there,
// whatever the service sent.
bool IsPlainFileName(const std::string& name) { return IsOwnFileName(name); }

}  // namespace

TransferEnd EndOfStatus(long status) {
  if (status == 200) return TransferEnd::Done;
  if (status == 401 || status == 403) return TransferEnd::LoginRefused;
  if (status >= 500) return TransferEnd::ServerError;
  return TransferEnd::OtherStatus;
}

ServiceClient::ServiceClient(AppContext& app, std::shared_ptr<HttpTransport> transport)
    : app_(app), transport_(transport ? std::move(transport) : DefaultHttpTransport()) {}

std::string ServiceQuery(const RuntimeConfig& cfg) {
  return std::string("?timezone=") + cfg.timeZone + "&app=" + kAppTitle + "&api_key=" + cfg.apiKey +
         "&app_version=" + kAppVersion;
}

std::string Base64Encode(const std::string& value) {
  try {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string& bytes = value;
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 2 < bytes.size(); i += 3) {
      const unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
      out += {abc[v >> 18], abc[v >> 12 & 63], abc[v >> 6 & 63], abc[v & 63]};
    }
    if (i < bytes.size()) {
      const bool two = i + 1 < bytes.size();
      const unsigned v = at(i) << 16 | (two ? at(i + 1) << 8 : 0u);
      out += {abc[v >> 18], abc[v >> 12 & 63], two ? abc[v >> 6 & 63] : '=', '='};
    }
    return out;
  } catch (...) {
    return {};
  }
}

JsonValue ParseAnswer(const std::string& text) {
  try {
    return ParseJson(text);
  } catch (...) {
    return {};
  }
}

JsonValue ParseAnswer(const std::shared_ptr<const std::string>& text) {
  if (!text) return {};
  return text->size() >= kRecordingsWaitFrom ? ParseJsonKeepingText(text) : ParseAnswer(*text);
}

std::string ServiceClient::LogUrl(const std::string& url) const {
  return LoggableAnswer(app_.cfg, LoggableUrl(url));
}

HttpRequest ServiceClient::MakeRequest(const std::string& url, const char* userAgent, std::size_t cap,
                                       const std::string& login) const {
  const RuntimeConfig& cfg = app_.cfg;
  HttpRequest r;
  r.url = url + ServiceQuery(cfg);
  r.headers.emplace_back("Content-type", "application/x-www-form-urlencoded");
  r.headers.emplace_back("Authorization", "Basic " + RemoveLf(Base64Encode(login)));
  r.userAgent = userAgent;
  r.maxBodyBytes = cap;
  r.deadlineSeconds = cap == kPdfCap ? kPdfDeadlineSeconds : kJsonDeadlineSeconds;
  r.closing = &app_.closing;
  return r;
}

HttpResponse ServiceClient::Send(const HttpRequest& request, const HttpTransport::BodySink& sink) {
  try {
    return transport_->Get(request, sink);
  } catch (const std::exception& e) {
    HttpResponse r;
    r.transportError = true;
    r.errorDescription = e.what();
    return r;
  } catch (...) {
    HttpResponse r;
    r.transportError = true;
    r.errorDescription = "Unknown error";
    return r;
  }
}

TextTransfer ServiceClient::GetText(const std::string& what, const std::string& url, const std::string& logUrl) {
  TextTransfer t;
  try {
    HttpResponse r = Send(MakeRequest(url, kDataAgent, kJsonCap, Utf8Login(app_.cfg)), nullptr);
    if (!r.transportError && r.status == 401) {
      if (const auto latin1 = Latin1Login(app_.cfg)) r = Send(MakeRequest(url, kDataAgent, kJsonCap, *latin1), nullptr);
    }
    if (r.transportError) {
      app_.WriteLog("Failure in getting " + what + ", next to sending request: " +
                    LoggableAnswer(app_.cfg, RemoveCrLf(r.errorDescription)));
      app_.WriteLog("Corresponding URL: " + LogUrl(logUrl));
      t.error = r.errorDescription;
      return t;
    }
    t.end = EndOfStatus(r.status);
    // Some server frameworks begin their text with a byte order mark; the
    // answer is read without it.
    if (std::string_view(r.body).substr(0, kUtf8Bom.size()) == kUtf8Bom) r.body.erase(0, kUtf8Bom.size());
    if (r.status != 200) {
      app_.WriteLog("Failure in getting " + what + ", request Status <> 200: " + LoggableAnswer(app_.cfg, r.body));
      app_.WriteLog("Corresponding URL: " + LogUrl(logUrl));
      app_.WriteLog(AnswerNote(app_.cfg, what, r, "json", false));
    } else if (!LooksLikeJson(r.body)) {
      app_.WriteLog(AnswerNote(app_.cfg, what, r, "json", true));
    }
    t.body = std::move(r.body);
  } catch (const std::exception& e) {
    t.error = e.what();
  } catch (...) {
    t.error = "Unknown error";
  }
  return t;
}

TextTransfer ServiceClient::FetchTicker(bool week) {
  const std::string& base = week ? app_.cfg.weekTickerUrl : app_.cfg.tickerUrl;
  return GetText("Ticker", base, base);
}

TextTransfer ServiceClient::FetchTimespan(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) {
    TextTransfer none;
    none.end = TransferEnd::OtherStatus;
    return none;
  }
  const std::string url = app_.cfg.timespanUrl + "/" + from + "/" + to;
  return GetText("Timespan", url, url);
}

std::string ServiceClient::DownloadPdf(const std::string& fileName, TransferEnd* end,
                                       std::unique_ptr<StagedFile>* staged) {
  TransferEnd ignored;
  TransferEnd& result = end ? *end : ignored;
  result = TransferEnd::Unreached;
  try {
    const std::string id = RemoveSuffix(fileName, ".pdf");
    const std::string logUrl = LogUrl(app_.cfg.pdfDownloadUrl + "/" + id);
    if (!IsPlainFileName(fileName)) {
      result = TransferEnd::NameRefused;
      app_.WriteLog("Failure in GetPDF, file name refused: " + LoggableAnswer(app_.cfg, RemoveCrLf(fileName)));
      return {};
    }
    std::unique_ptr<StagedFile> file;
    bool saveFailed = false;  // the staged file could not be made or written
    std::string head;  // the first bytes, to tell a PDF from a gateway's page
    std::string tail;  // the last bytes, to tell a whole PDF from one cut short
    unsigned long long received = 0;
    HttpResponse r;
    // One request into a fresh staged file.
    auto fetch = [&](const std::string& login) {
      file = std::make_unique<StagedFile>();
      head.clear();
      tail.clear();
      received = 0;
      if (!file->Open(app_.cfg.pdfFolder, fileName)) {
        saveFailed = true;
        return;
      }
      // The body goes straight to disk; a write that fails stops the transfer.
      auto sink = [&](const char* data, std::size_t size) {
        if (head.size() < kPdfMarkerWithin) head.append(data, std::min(size, kPdfMarkerWithin - head.size()));
        received += size;
        if (size >= kPdfEndWithin) tail.assign(data + size - kPdfEndWithin, kPdfEndWithin);
        else {
          tail.append(data, size);
          if (tail.size() > kPdfEndWithin) tail.erase(0, tail.size() - kPdfEndWithin);
        }
        if (file->Write(data, size)) return true;
        saveFailed = true;
        return false;
      };
      r = Send(MakeRequest(app_.cfg.pdfDownloadUrl + "/" + EncodePathSegment(id), kPdfAgent, kPdfCap, login), sink);
    };
    fetch(Utf8Login(app_.cfg));
    if (!saveFailed && !r.transportError && r.status == 401) {
      if (const auto latin1 = Latin1Login(app_.cfg)) fetch(*latin1);
    }
    if (saveFailed) {
      result = TransferEnd::SaveFailed;
      app_.WriteLog("Failure in GetPDF, saving file: " + file->Error());
      return {};
    }
    if (r.transportError) {
      app_.WriteLog("Failure in GetPDF, next to sending request: " + LoggableAnswer(app_.cfg, r.errorDescription));
      app_.WriteLog("Corresponding URL: " + logUrl);
      return {};
    }
    if (r.status != 200) {
      result = EndOfStatus(r.status);
      app_.WriteLog("Failure in GetPDF, request Status <> 200: " +
                    LoggableAnswer(app_.cfg, file->ReadBack(kLoggedAnswerBytes + 512), file->Size()));
      app_.WriteLog("Corresponding URL: " + logUrl);
      app_.WriteLog(AnswerNote(app_.cfg, "GetPDF", r, "pdf", false));
      return {};
    }
    if (!LooksLikePdf(head)) {
      result = TransferEnd::NotPdf;
      // A proxy's login page or a body in an encoding nobody asked for would
      // otherwise be kept as the report, and the recording never fetched again.
      app_.WriteLog("Failure in GetPDF, the answer is not a PDF: status " + std::to_string(r.status) +
                    ", content type " + (r.contentType.empty() ? std::string("none") : r.contentType) +
                    ", begins with: " + LoggableAnswer(app_.cfg, head.substr(0, kLoggedPdfHead), file->Size()) +
                    UndecodedEncoding(r));
      app_.WriteLog("Corresponding URL: " + logUrl);
      return {};
    }
    // A connection that ends early can look like the end of the body (no
    // length announced, or a transport that does not hold the server to
    // it); half a report kept as the whole would never be fetched again.
    // The length is that of the bytes sent, so it says nothing once the
    // transport has decoded them.
    const long long announced = r.decoded ? -1 : r.contentLength;
    const bool lengthMet = announced < 0 || received == static_cast<unsigned long long>(announced);
    const bool endMarked = EndsAsPdf(tail);
    if (!lengthMet || !endMarked) {
      result = TransferEnd::CutShort;
      app_.WriteLog("Failure in GetPDF, the PDF is not whole: received " + std::to_string(received) +
                    " bytes, announced " + (announced < 0 ? std::string("none") : std::to_string(announced)) +
                    (endMarked ? "" : ", no %%EOF in its last kilobyte") + ": " + LoggableAnswer(app_.cfg, fileName));
      return {};
    }
    if (staged) {
      result = TransferEnd::Done;
      std::string path = file->FinalPath();
      *staged = std::move(file);
      return path;
    }
    return CommitStagedPdf(std::move(file), end);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure in GetPDF: ") + e.what());
    return {};
  } catch (...) {
    return {};
  }
}

std::string ServiceClient::CommitStagedPdf(std::unique_ptr<StagedFile> file, TransferEnd* end) {
  TransferEnd ignored;
  TransferEnd& result = end ? *end : ignored;
  if (!file || !file->Commit()) {
    result = TransferEnd::SaveFailed;
    app_.WriteLog("Failure in GetPDF, saving file: " + (file ? file->Error() : std::string("nothing staged")));
    return {};
  }
  result = TransferEnd::Done;
  return file->FinalPath();
}

void ServiceClient::KeepPdf(const std::string& fileName, const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = IoPath(path);
  KeptFile file{path, std::filesystem::file_size(p, ec), {}};
  if (!ec) file.changed = std::filesystem::last_write_time(p, ec);
  std::lock_guard<std::mutex> lock(keptLock_);
  if (ec) kept_.erase(fileName);
  else kept_[fileName] = std::move(file);
}

std::string ServiceClient::KeptPdf(const std::string& fileName) const {
  KeptFile file;
  {
    std::lock_guard<std::mutex> lock(keptLock_);
    const auto it = kept_.find(fileName);
    if (it == kept_.end()) return {};
    file = it->second;
  }
  // Replaced or touched meanwhile (another workstation, a person): whole or
  // not, it is no longer known to be what the service sent.
  std::error_code ec;
  const std::filesystem::path p = IoPath(file.path);
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(p, ec)) || ec) return {};
  if (std::filesystem::file_size(p, ec) != file.size || ec) return {};
  if (std::filesystem::last_write_time(p, ec) != file.changed || ec) return {};
  return file.path;
}

std::string ServiceClient::WholePdfInFolder(const std::string& fileName) const {
  if (!IsPlainFileName(fileName)) return {};
  const std::string path = app_.cfg.pdfFolder + kPathSep + fileName;
  std::string head, tail, refused;
  std::uintmax_t size = 0;
  // Never through a link: a name in a shared folder may have been made to
  // lead to any file, and a hard link's other name may change it later.
  if (!ReadPlainFileEnds(path, kPdfMarkerWithin, kPdfEndWithin, head, tail, size, refused)) return {};
  return size > 0 && LooksLikePdf(head) && EndsAsPdf(tail) ? path : std::string();
}

void ServiceClient::ForgetPdf(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(keptLock_);
  kept_.erase(fileName);
}

}  // namespace orvana
