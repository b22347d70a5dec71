#include "standin_server.h"

#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "head_relay.h"
#include "standin_cert.h"
#include "standin_routes.h"

namespace orvana::standin {

struct StandinServer::Impl {
  State state;
  std::unique_ptr<httplib::Server> server;
  std::thread listener;
  HeadRelay relay;
  std::string tempDir;
};

StandinServer::StandinServer(StandinOptions options) : impl_(std::make_unique<Impl>()), options_(std::move(options)) {}

StandinServer::~StandinServer() { Stop(); }

namespace {

// mkdtemp creates the folder and rewrites the trailing XXXXXX in place with a unique name. On
// failure the empty result is what Start checks for.
std::string MakeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "orvana-standin-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return {};
  return tmpl;
}

}  // namespace

bool StandinServer::Start() {
  // Calling Start while running does nothing and reports success.
  if (impl_->server) return true;
  Impl& im = *impl_;
  if (options_.https) {
    std::string cert = options_.certFile, key = options_.keyFile;
    // A pair is generated when either file is missing, so a lone certificate or key given in
    // options is not used.
    if (cert.empty() || key.empty()) {
      im.tempDir = MakeTempDir();
      if (im.tempDir.empty() || !MakeSelfSignedCert(im.tempDir, cert, key, error_)) {
        // A message left by MakeSelfSignedCert is kept; an empty error_ means the folder could not
        // be made.
        if (error_.empty()) error_ = "cannot create a temporary folder";
        return false;
      }
    }
    // The certificate is self-signed, so it is also the file a client must trust.
    caFile_ = cert;
    im.server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  } else {
    im.server = std::make_unique<httplib::Server>();
  }
  if (!im.server->is_valid()) {
    error_ = "the certificate or key cannot be used";
    im.server.reset();
    return false;
  }
  // Over HTTPS the routes log heads from the parsed headers; over HTTP the relay's onHead callback
  // below does it.
  InstallRoutes(*im.server, im.state, /*logHeads=*/options_.https);
  // Clients reach the server through the relay, which also closes idle
  // connections at once on Stop (the server would wait for them).
  int bound = im.server->bind_to_any_port("127.0.0.1");
  // bind_to_any_port gives the chosen port, or a value of 0 or less on failure.
  if (bound <= 0) {
    error_ = "cannot listen on 127.0.0.1";
    im.server.reset();
    return false;
  }
  // The thread holds a reference to Impl, which stays on the heap until Stop has joined the
  // thread.
  im.listener = std::thread([&im] { im.server->listen_after_bind(); });
  // stop() only reaches a server that already runs its accept loop.
  for (int waited = 0; !im.server->is_running() && waited < 5000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // onHead stays empty over HTTPS, where the relay cannot see the request heads.
  HeadRelay::HeadSeen onHead;
  if (!options_.https)
    onHead = [&st = im.state](int connection, const std::string& head) { st.LogRawHead(connection, head); };
  // Stop tears down the server and the listener thread that are already running; relay.Start has
  // set error_.
  if (!im.relay.Start(options_.port, bound, onHead, error_)) {
    Stop();
    return false;
  }
  // The relay's port, not the bound one, so every URL points at the relay.
  port_ = im.relay.Port();
  return true;
}

void StandinServer::Stop() {
  Impl& im = *impl_;
  // Not started: nothing to do, so the destructor and repeated calls are harmless.
  if (!im.server) return;
  // Set first so answers that wait until Stop end before the server is stopped; it is cleared at
  // the end so a later Start answers normally again.
  im.state.stopping = true;
  // The relay goes first so its idle connections close and server->stop need not wait for them.
  im.relay.Stop();
  im.server->stop();
  if (im.listener.joinable()) im.listener.join();
  im.server.reset();
  if (!im.tempDir.empty()) {
    std::error_code ec;
    // Failures to remove the folder are ignored through ec.
    std::filesystem::remove_all(im.tempDir, ec);
    im.tempDir.clear();
  }
  im.state.stopping = false;
}

std::string StandinServer::BaseUrl() const {
  // Before Start, port_ is 0 and the URL ends in ":0".
  return std::string(options_.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}
std::string StandinServer::TickerUrl() const { return BaseUrl() + "/webservice/api/v1/recordings/ticker"; }
std::string StandinServer::TickerWeekUrl() const { return BaseUrl() + "/webservice/api/v1/recordings/ticker/week"; }
std::string StandinServer::TimespanUrl() const { return BaseUrl() + "/webservice/api/v1/recordings/timespan"; }
std::string StandinServer::DownloadUrl() const { return BaseUrl() + "/webservice/download/pdf"; }

void StandinServer::SetCredentials(const std::string& user, const std::string& password, const std::string& apiKey) {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.user = user;
  impl_->state.password = password;
  impl_->state.apiKey = apiKey;
}

void StandinServer::SetLoginEncoding(LoginEncoding encoding) {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.loginEncoding = encoding;
}

void StandinServer::SetResult(int state, const std::string& msg) {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.resultState = state;
  impl_->state.resultMsg = msg;
}

void StandinServer::AddRecording(const std::string& json) {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.recordings.push_back(json);
}

std::vector<std::string> StandinServer::AddGenerated(const GenerateOptions& options) {
  // Generated outside the lock; the same texts are appended and returned.
  auto recs = GenerateRecordings(options);
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.recordings.insert(impl_->state.recordings.end(), recs.begin(), recs.end());
  return recs;
}

void StandinServer::ClearRecordings() {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.recordings.clear();
}

std::vector<std::string> StandinServer::Recordings() const {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  return impl_->state.recordings;
}

void StandinServer::SetRouteRecordings(Route route, std::vector<std::string> recordings) {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.routeRecordings[route] = std::move(recordings);
}

void StandinServer::SetRawAnswer(Route route, const std::string& body, int status) {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.rawAnswers[route] = {status, body};
}

void StandinServer::ClearRouteOverrides() {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.routeRecordings.clear();
  impl_->state.rawAnswers.clear();
}

// pdfs and missingPdfs never hold the same id: setting a PDF removes the id from missingPdfs, and
// RemovePdf does the reverse.
void StandinServer::SetPdf(const std::string& baseId, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.pdfs[baseId] = bytes;
  impl_->state.missingPdfs.erase(baseId);
}

void StandinServer::RemovePdf(const std::string& baseId) {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.pdfs.erase(baseId);
  impl_->state.missingPdfs.insert(baseId);
}

std::string StandinServer::PdfBytes(const std::string& baseId) const {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  // An empty string comes back whenever PdfLocked gives no bytes.
  return impl_->state.PdfLocked(baseId).value_or(std::string());
}

void StandinServer::SetFault(Route route, FaultSpec fault) {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  // Fault::None erases the route's entry, so a Route::Any fault can apply to it again.
  if (fault.kind == Fault::None) impl_->state.faults.erase(route);
  else impl_->state.faults[route] = std::move(fault);
}

void StandinServer::ClearFaults() {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.faults.clear();
}

std::vector<ReceivedRequest> StandinServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  return impl_->state.requests;
}

void StandinServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  impl_->state.requests.clear();
  // The peak restarts at the number of answers still in progress, not at zero.
  impl_->state.mostAnswering = impl_->state.answering;
}

int StandinServer::MostAnsweredAtOnce() const {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  return impl_->state.mostAnswering;
}

int StandinServer::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->state.mu);
  std::set<int> seen;
  // Requests that share a connection number count once, so this tells apart reused connections
  // from new ones, e.g. three requests on connections 1, 1, 2 give 2.
  for (const auto& r : impl_->state.requests) seen.insert(r.connection);
  return static_cast<int>(seen.size());
}

}  // namespace orvana::standin
