#include "standin_routes.h"

#include <httplib.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace orvana::standin {
namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kPdf = "application/pdf";

// Defaults to a 200 JSON answer; handlers set only what differs.
struct Answer {
  int status = 200;
  std::string body;
  const char* type = kJson;
};

std::string ErrorBody(int state, const std::string& msg) {
  return AnswerDocument(state, msg, {});
}

// target keeps the query; path is everything before the first '?', query everything after, empty
// when there is none.
ReceivedRequest FromTarget(const std::string& method, const std::string& target, int connection) {
  ReceivedRequest r;
  r.method = method;
  r.target = target;
  const auto q = target.find('?');
  r.path = target.substr(0, q);
  if (q != std::string::npos) r.query = target.substr(q + 1);
  r.connection = connection;
  return r;
}

// UTF-8 text as ISO-8859-1 bytes (characters beyond U+00FF become "?").
std::string Latin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      // 0xC2 and 0xC3 lead the two-byte forms of U+0080..U+00FF and their low two bits are the
      // Latin-1 byte's top two: C3 A4 gives (3<<6)|0x24 = 0xE4.
      out += static_cast<char>(((c & 3) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else if (c >= 0xC0) {
      // Any other lead byte becomes one '?' and its continuation bytes are skipped; a stray
      // continuation byte adds nothing.
      out += '?';
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

std::string Gzip(const std::string& bytes) {
  z_stream z{};
  // 15 + 16 window bits ask zlib for a gzip wrapper instead of its own header.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // Sized from deflateBound with extra room so a single Z_FINISH call can write everything.
  std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The expected header is rebuilt from the current credentials on each request; with Latin1 a
// password "für" is encoded as the bytes 66 FC 72 before Base64. The login is checked before the
// api_key, so wrong credentials give 401 even when the key is also wrong.
bool Authorized(State& st, const httplib::Request& req, Answer& refusal) {
  std::lock_guard<std::mutex> lock(st.mu);
  const std::string login = st.user + ":" + st.password;
  const std::string expected = st.loginEncoding == LoginEncoding::Latin1 ? Latin1(login) : login;
  if (req.get_header_value("Authorization") != "Basic " + Base64(expected)) {
    refusal = {401, ErrorBody(401, "Unauthorized: wrong user name or password")};
    return false;
  }
  if (!req.has_param("api_key") || req.get_param_value("api_key") != st.apiKey) {
    refusal = {403, ErrorBody(403, "Forbidden: invalid api_key")};
    return false;
  }
  return true;
}

// YYYYMMDD strings sort like dates, so plain comparison works; from is inclusive, to exclusive,
// and recordings without a start date are always kept.
std::vector<std::string> InSpan(const std::vector<std::string>& all, const std::string& from, const std::string& to) {
  std::vector<std::string> out;
  for (const auto& r : all) {
    const std::string day = StartDayOf(r);
    if (day.empty() || (day >= from && day < to)) out.push_back(r);
  }
  return out;
}

// Checks only for eight digits, not for a real calendar date.
bool IsDay(const std::string& s) {
  if (s.size() != 8) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Priority: a raw answer for the route, then its pinned recordings, then all recordings, filtered
// by day only for Timespan.
Answer DataAnswer(State& st, Route route, const httplib::Request& req) {
  std::lock_guard<std::mutex> lock(st.mu);
  if (auto raw = st.rawAnswers.find(route); raw != st.rawAnswers.end())
    return {raw->second.first, raw->second.second};
  if (auto pinned = st.routeRecordings.find(route); pinned != st.routeRecordings.end())
    return {200, AnswerDocument(st.resultState, st.resultMsg, pinned->second)};
  if (route != Route::Timespan) return {200, AnswerDocument(st.resultState, st.resultMsg, st.recordings)};
  const std::string from = req.matches[1], to = req.matches[2];
  // The HTTP status is 400 while the body's state is 0.
  if (!IsDay(from) || !IsDay(to)) return {400, ErrorBody(0, "Invalid date, expected YYYYMMDD")};
  return {200, AnswerDocument(st.resultState, st.resultMsg, InSpan(st.recordings, from, to))};
}

Answer PdfAnswer(State& st, const httplib::Request& req) {
  std::lock_guard<std::mutex> lock(st.mu);
  // PdfLocked expects mu to be held; the lock above provides it.
  auto bytes = st.PdfLocked(req.matches[1]);
  if (!bytes) return {404, ErrorBody(404, "PDF not found")};
  return {200, *bytes, kPdf};
}

void SendAnswer(httplib::Response& res, const Answer& a) {
  res.status = a.status;
  res.set_content(a.body, a.type);
}

// Announces the whole body, sends its first part, then drops or stalls.
void SendBroken(State& st, httplib::Response& res, const Answer& a, const FaultSpec& f) {
  // Shared so the body outlives this call inside the provider; an empty body becomes 1024 spaces
  // so there is something to cut off.
  auto body = std::make_shared<std::string>(a.body.empty() ? std::string(1024, ' ') : a.body);
  res.status = a.status;
  res.set_content_provider(body->size(), a.type, [&st, body, f](size_t offset, size_t, httplib::DataSink& sink) {
    // Without partBytes, Stall sends one byte and Drop sends half: a 1000-byte body drops after
    // 500.
    const size_t fallback = f.kind == Fault::Stall ? 1 : body->size() / 2;
    const size_t part = f.partBytes > 0 && f.partBytes < body->size() ? f.partBytes : fallback;
    if (offset < part) return sink.write(body->data() + offset, part - offset);
    // Stall holds the connection up to two minutes by default before failing; Drop fails at once.
    // Either way the transfer ends short of the announced length.
    if (f.kind == Fault::Stall) st.Wait(f.delayMs > 0 ? f.delayMs : 120000);
    return false;
  });
}

void SendHuge(httplib::Response& res, Route route, std::size_t bytes, bool chunked) {
  const bool pdf = route == Route::Pdf;
  const std::string head = pdf ? "%PDF-1.4\n" : "{\"result\":{\"state\":200,\"msg\":\"";
  const std::string tail = pdf ? "\n%%EOF\n" : "\",\"data\":[]}}";
  // The announced size never drops below head plus tail.
  const size_t total = std::max(bytes, head.size() + tail.size());
  // The body is made piece by piece from its offset, never held whole.
  auto piece = [head, tail, total](size_t offset, httplib::DataSink& sink) {
    static const std::string filler(65536, 'x');
    std::string chunk;
    if (offset < head.size()) chunk = head.substr(offset);
    const size_t fillEnd = total - tail.size();
    // With bytes 100 and the JSON head (30 bytes) and tail (13), the first call sends head plus 57
    // filler bytes up to offset 87, and the next sends the tail, 100 in all.
    if (offset + chunk.size() < fillEnd) chunk.append(filler, 0, std::min(filler.size(), fillEnd - offset - chunk.size()));
    else chunk += tail.substr(offset + chunk.size() - fillEnd);
    return sink.write(chunk.data(), chunk.size());
  };
  res.status = 200;
  // A fixed Content-Length here; the chunked variant announces no length and must end itself with
  // done().
  if (!chunked) {
    res.set_content_provider(total, pdf ? kPdf : kJson,
                             [piece](size_t offset, size_t, httplib::DataSink& sink) { return piece(offset, sink); });
    return;
  }
  res.set_chunked_content_provider(pdf ? kPdf : kJson, [piece, total](size_t offset, httplib::DataSink& sink) {
    if (offset >= total) {
      sink.done();
      return true;
    }
    return piece(offset, sink);
  });
}

// A large announced length, then a byte now and then: never slow enough for
// a stall limit, never done.
void SendTrickle(State& st, httplib::Response& res, Route route, const FaultSpec& f) {
  // Default 512 MiB.
  const std::size_t total = f.bytes > 0 ? f.bytes : std::size_t{512} << 20;
  const int every = f.delayMs > 0 ? f.delayMs : 1000;
  res.status = 200;
  res.set_content_provider(total, route == Route::Pdf ? kPdf : kJson,
                           [&st, every](size_t offset, size_t, httplib::DataSink& sink) {
                             // The first byte "%" goes out at once, then one "x" per interval; a
                             // stop makes Wait return false and ends the transfer.
                             if (offset > 0 && !st.Wait(every)) return false;
                             return sink.write(offset == 0 ? "%" : "x", 1);
                           });
}

using Normal = std::function<Answer(const httplib::Request&)>;

// Counts the requests answered at the same time, the wait of a slow answer
// included.
class Answering {
 public:
  // Keeps mostAnswering as the highest number of answers in progress at once.
  explicit Answering(State& st) : st_(st) {
    std::lock_guard<std::mutex> lock(st_.mu);
    if (++st_.answering > st_.mostAnswering) st_.mostAnswering = st_.answering;
  }
  ~Answering() {
    std::lock_guard<std::mutex> lock(st_.mu);
    --st_.answering;
  }
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;

 private:
  State& st_;
};

void Serve(State& st, Route route, const httplib::Request& req, httplib::Response& res, const Normal& normal) {
  const Answering answering(st);
  // The fault is taken before any login check, so Status, Garbage, Empty, Huge, Trickle, Drop and
  // Stall answer whatever the credentials. Each take uses up one of its times.
  FaultSpec f = st.TakeFault(route);
  const FaultSpec* fault = &f;
  // Slow only delays; the normal checked answer follows below.
  if (f.kind == Fault::Slow) st.Wait(f.delayMs);
  if (f.kind != Fault::None && f.kind != Fault::Slow) {
    switch (fault->kind) {
      case Fault::Status:
        if (!fault->location.empty()) res.set_header("Location", fault->location);
        if (!fault->retryAfter.empty()) res.set_header("Retry-After", fault->retryAfter);
        if (fault->noBody) {
          res.status = fault->status;
          res.set_header("X-Standin-No-Body", "1");  // keeps the error handler from adding one
          return;
        }
        // The type pointer refers into f, which lives until Serve returns.
        return SendAnswer(res, {fault->status,
                                fault->body.empty() ? ErrorBody(0, "Internal error " + std::to_string(fault->status)) : fault->body,
                                fault->contentType.empty() ? kJson : fault->contentType.c_str()});
      case Fault::Garbage:
        return SendAnswer(res, {200, "<html><body>Gateway says: \x01\x02 not json {{{</body></html>", "text/html"});
      case Fault::Empty:
        return SendAnswer(res, {200, "", kJson});
      case Fault::Huge:
        return SendHuge(res, route, fault->bytes, fault->chunked);
      case Fault::Trickle:
        return SendTrickle(st, res, route, *fault);
      case Fault::Drop:
      case Fault::Stall:
        return SendBroken(st, res, normal(req), *fault);
      case Fault::Bom:
      case Fault::GzipUnasked:
      // These three check the login first, so a wrong login still gets the normal 401 or 403.
      case Fault::GzipEncoded: {
        Answer refusal;
        if (!Authorized(st, req, refusal)) return SendAnswer(res, refusal);
        Answer a = normal(req);
        if (fault->kind == Fault::Bom) {
          a.body.insert(0, "\xEF\xBB\xBF");
        } else if (fault->kind == Fault::GzipUnasked) {
          // GzipUnasked compresses without a Content-Encoding header; GzipEncoded compresses only
          // when Accept-Encoding mentions gzip and sends plain text otherwise.
          a.body = Gzip(a.body);
        } else if (req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
          a.body = Gzip(a.body);
          res.set_header("Content-Encoding", "gzip");
        }
        return SendAnswer(res, a);
      }
      default:
        break;
    }
  }
  Answer refusal;
  if (!Authorized(st, req, refusal)) return SendAnswer(res, refusal);
  SendAnswer(res, normal(req));
}

}  // namespace

// The request line is split at its first and last space; with fewer than two spaces the target
// stays empty.
void State::LogRawHead(int connection, const std::string& head) {
  size_t end = head.find("\r\n");
  const std::string line = head.substr(0, end);
  const size_t s1 = line.find(' '), s2 = line.rfind(' ');
  ReceivedRequest r = FromTarget(line.substr(0, s1), s1 < s2 ? line.substr(s1 + 1, s2 - s1 - 1) : std::string(), connection);
  // The blank line ending the head has no colon and is skipped.
  while (end != std::string::npos) {
    const size_t start = end + 2;
    end = head.find("\r\n", start);
    const std::string h = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t colon = h.find(':');
    if (colon == std::string::npos) continue;
    std::string value = h.substr(colon + 1);
    // Only leading spaces and tabs are removed; an all-blank value becomes empty.
    value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size() : value.find_first_not_of(" \t"));
    r.headers.emplace_back(h.substr(0, colon), value);
    // Names compare case-insensitively; with several User-Agent headers the last one wins.
    if (strcasecmp(r.headers.back().first.c_str(), "User-Agent") == 0) r.userAgent = value;
  }
  // Parsing runs unlocked; only the append needs the lock.
  std::lock_guard<std::mutex> lock(mu);
  requests.push_back(std::move(r));
}

void State::LogParsed(const httplib::Request& req) {
  std::lock_guard<std::mutex> lock(mu);
  // Each new remote port gets the next connection number, 1, 2, 3 in order of first sight; a known
  // port keeps its number.
  auto [it, fresh] = connectionOfPort.emplace(req.remote_port, static_cast<int>(connectionOfPort.size()) + 1);
  ReceivedRequest r = FromTarget(req.method, req.target, it->second);
  for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
  r.userAgent = req.get_header_value("User-Agent");
  requests.push_back(std::move(r));
}

// Caller must hold mu. A base id in missingPdfs wins over stored bytes, which win over a generated
// PDF.
std::optional<std::string> State::PdfLocked(const std::string& baseId) const {
  if (missingPdfs.count(baseId)) return std::nullopt;
  if (auto it = pdfs.find(baseId); it != pdfs.end()) return it->second;
  return MakePdf(baseId);
}

// A fault for the exact route wins over one for Route::Any. With times 3 it is removed after the
// third take; with times 0 or less it stays.
FaultSpec State::TakeFault(Route route) {
  std::lock_guard<std::mutex> lock(mu);
  auto it = faults.find(route);
  if (it == faults.end()) it = faults.find(Route::Any);
  if (it == faults.end()) return {};
  FaultSpec f = it->second;
  if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
  return f;
}

// Polls every 20 ms, so a stop is noticed within about that long; a wait of zero or less returns
// true at once.
bool State::Wait(int ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (stopping) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void InstallRoutes(httplib::Server& server, State& st, bool logHeads) {
  server.set_keep_alive_max_count(1000);
  // The library's five seconds cut a transfer short when a busy machine
  // leaves the client's reading thread waiting that long; the program then
  // rightly fetches the PDF again, and a test counting fetches fails for a
  // reason that is not the program's. A real server waits a minute.
  server.set_read_timeout(60, 0);
  server.set_write_timeout(60, 0);
  // Headers and body leave in separate writes; without this every small
  // answer waits for the client's delayed acknowledgement.
  server.set_tcp_nodelay(true);
  // Logs every parsed request, then returns Unhandled so normal routing continues.
  if (logHeads)
    server.set_pre_routing_handler([&st](const httplib::Request& req, httplib::Response&) {
      st.LogParsed(req);
      return httplib::Server::HandlerResponse::Unhandled;
    });
  auto data = [&st](Route route) {
    return [&st, route](const httplib::Request& req, httplib::Response& res) {
      Serve(st, route, req, res, [&st, route](const httplib::Request& r) { return DataAnswer(st, route, r); });
    };
  };
  // Both ticker paths share one Route, so faults and pinned answers hit either path.
  server.Get("/webservice/api/v1/recordings/ticker", data(Route::Ticker));
  server.Get("/webservice/api/v1/ticker", data(Route::Ticker));
  server.Get("/webservice/api/v1/recordings/ticker/week", data(Route::TickerWeek));
  server.Get("/webservice/api/v1/ticker/week", data(Route::TickerWeek));
  // Segments may be empty; DataAnswer then answers 400.
  server.Get(R"(/webservice/api/v1/recordings/timespan/([^/]*)/([^/]*))", data(Route::Timespan));
  server.Get(R"(/webservice/download/pdf/(.+))", [&st](const httplib::Request& req, httplib::Response& res) {
    Serve(st, Route::Pdf, req, res, [&st](const httplib::Request& r) { return PdfAnswer(st, r); });
  });
  // Gives error replies without a body a JSON one, such as a 404 for an unknown path; the marker
  // header keeps a Status fault's reply without a body.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty() && !res.has_header("X-Standin-No-Body")) res.set_content(ErrorBody(res.status, "Not Found"), kJson);
  });
}

// Three bytes become four characters; a trailing single byte gives two characters and "==", two
// bytes give three and "=": "ab" becomes "YWI=".
std::string Base64(const std::string& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], abc[v & 63]};
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace orvana::standin
