#pragma once
// A local stand-in of the cloud service for the demo and the tests.
//
// Serves, below BaseUrl():
//   /webservice/api/v1/recordings/ticker          (alias /webservice/api/v1/ticker)
//   /webservice/api/v1/recordings/ticker/week     (alias /webservice/api/v1/ticker/week)
//   /webservice/api/v1/recordings/timespan/{from}/{to}
//   /webservice/download/pdf/{baseid}
// Every request must carry Basic credentials of the accepted user (401
// otherwise) and the accepted api_key in the query (403 otherwise); both
// refusals have a JSON body. Data answers are
//   {"result":{"state":200,"msg":"OK","data":[...]}}
// (state and msg can be changed with SetResult).
//
// Over plain HTTP every connection passes a small relay that records the
// request head byte for byte, so Requests() keeps the headers in the order
// they were sent and names the TCP connection each request came on. Over
// HTTPS the headers come from the server's own parser (order not kept) and
// the connection is told apart by the client's port.
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "standin_data.h"

namespace orvana::standin {

enum class Route { Any, Ticker, TickerWeek, Timespan, Pdf };

enum class Fault {
  None,
  Status,  // the status code of FaultSpec::status with a JSON body (or FaultSpec::body)
  Garbage, // status 200, a body that is not JSON
  Empty,   // status 200, no body
  Slow,    // waits FaultSpec::delayMs, then answers normally
  Drop,    // announces the full length, sends part of it, closes the connection
  Stall,   // announces the full length, sends part of it, then nothing for delayMs (or until Stop)
  Huge,    // status 200, FaultSpec::bytes of body (a JSON text or a PDF-looking blob)
  Trickle, // status 200, announces FaultSpec::bytes (0: 512 MiB), then sends one byte
           // every delayMs (0: 1000) until done or Stop
  Bom,     // the normal answer with a UTF-8 byte order mark before it
  GzipUnasked,  // the normal answer gzip-compressed, with its usual content type and
                // no Content-Encoding: what a misconfigured gateway sends
  GzipEncoded,  // the normal answer gzip-compressed with Content-Encoding: gzip, when
                // the request's Accept-Encoding names gzip (plain otherwise); for the
                // PDF route: JSON answers are compressed by the server on its own
                // whenever the request accepts it
};

// How the stand-in reads the Basic credentials it is sent.
enum class LoginEncoding { Utf8, Latin1 };

struct FaultSpec {
  Fault kind = Fault::None;
  int status = 500;
  std::string body{};       // Status: replaces the default JSON body when not empty
  int delayMs = 0;          // Slow: the wait; Stall: how long nothing comes (0: 120 s)
  std::size_t bytes = 0;    // Huge: body size
  bool chunked = false;     // Huge: chunked transfer, so no length is announced
  std::size_t partBytes = 0; // Drop, Stall: what is sent first (0: half the body for
                             // Drop, one byte for Stall, so the client's low-speed
                             // watch sees the stall at once)
  int times = -1;           // how many requests it hits; -1 = all
  bool noBody = false;      // Status: no body at all
  std::string location{};   // Status: a Location header
  std::string retryAfter{}; // Status: a Retry-After header
  std::string contentType{}; // Status: the body's content type ("": JSON)
};

struct ReceivedRequest {
  std::string method;
  std::string target;  // as sent: path with its query, still percent-encoded
  std::string path;    // target before "?"
  std::string query;   // target after "?" ("" when none)
  std::vector<std::pair<std::string, std::string>> headers;  // in sending order over HTTP
  std::string userAgent;
  int connection = 0;  // 1, 2, ... in the order connections were opened
};

struct StandinOptions {
  bool https = false;
  std::string certFile{};  // HTTPS: PEM certificate and key to use; when both are
  std::string keyFile{};   // empty, a self-signed pair for 127.0.0.1 is made
  int port = 0;          // 0: an ephemeral port
};

inline constexpr const char* kDefaultUser = "demo";
inline constexpr const char* kDefaultPassword = "demo";
inline constexpr const char* kDefaultApiKey = "demo-api-key";

class StandinServer {
 public:
  explicit StandinServer(StandinOptions options = {});
  ~StandinServer();
  StandinServer(const StandinServer&) = delete;
  StandinServer& operator=(const StandinServer&) = delete;

  // Listens on 127.0.0.1; false (see LastError) when it cannot.
  bool Start();
  void Stop();
  const std::string& LastError() const { return error_; }

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>"
  std::string BaseUrl() const;
  // Full base URLs of the four operations, as the settings hold them.
  std::string TickerUrl() const;
  std::string TickerWeekUrl() const;
  std::string TimespanUrl() const;
  std::string DownloadUrl() const;
  // HTTPS: the PEM file a client has to trust ("" over HTTP).
  std::string CaFile() const { return caFile_; }

  void SetCredentials(const std::string& user, const std::string& password, const std::string& apiKey);
  // The user and password (given as UTF-8) are compared as UTF-8 bytes
  // (the default) or as ISO-8859-1 bytes, the way older servers do.
  void SetLoginEncoding(LoginEncoding encoding);
  void SetResult(int state, const std::string& msg);

  // Recordings: raw JSON objects, answered in the order added.
  void AddRecording(const std::string& json);
  std::vector<std::string> AddGenerated(const GenerateOptions& options);
  void ClearRecordings();
  std::vector<std::string> Recordings() const;
  // By default the tickers answer every recording and the timespan those
  // whose start lies in [from, to) (or that have no readable start). These
  // pin what one path answers instead.
  void SetRouteRecordings(Route route, std::vector<std::string> recordings);
  // A whole answer body (and status) for one path, used verbatim.
  void SetRawAnswer(Route route, const std::string& body, int status = 200);
  void ClearRouteOverrides();

  // PDFs: every base id gets MakePdf(id) unless set or removed here.
  void SetPdf(const std::string& baseId, const std::string& bytes);
  void RemovePdf(const std::string& baseId);  // answers 404 from then on
  std::string PdfBytes(const std::string& baseId) const;

  // Faults, per path or for all (Route::Any); a path's own fault wins.
  void SetFault(Route route, FaultSpec fault);
  void ClearFaults();

  std::vector<ReceivedRequest> Requests() const;
  void ClearRequests();
  // The most requests answered at the same time since the start or the last
  // ClearRequests (a Slow answer counts through its wait).
  int MostAnsweredAtOnce() const;
  // Distinct TCP connections the requests so far arrived on.
  int ConnectionCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  StandinOptions options_;
  int port_ = 0;
  std::string caFile_;
  std::string error_;
};

}  // namespace orvana::standin
