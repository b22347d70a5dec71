// orvana-standin: the local stand-in of the cloud service, for the demo and
// for tests that drive the program from outside. Serves until SIGTERM/SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "standin_server.h"

using namespace orvana::standin;

namespace {

// Printed by --help and after every parse failure.
const char* kUsage =
    "usage: orvana-standin [options]\n"
    "  --port N             listen on 127.0.0.1:N (default: an ephemeral port)\n"
    "  --https              serve HTTPS with a self-signed certificate\n"
    "  --cert F --key F     serve HTTPS with this PEM certificate and key\n"
    "  --user U --password P --api-key K   accepted login (default demo/demo/demo-api-key)\n"
    "  --recordings N       recordings to hand out (default 12)\n"
    "  --days N             spread over N days (default 3)\n"
    "  --first-day D        first day, YYYY-MM-DD (default 2020-11-16)\n"
    "  --seed N             generator seed (default 1)\n"
    "  --state N --msg T    result.state and result.msg of the answers\n"
    "  --fault ROUTE:KIND[=ARG]   ROUTE any|ticker|week|timespan|pdf;\n"
    "                       KIND status=CODE|garbage|empty|slow=MS|drop|stall=MS|huge=BYTES\n"
    "  --print-port         print the port alone on the first line of output\n"
    "  --port-file F        write the port to F once listening\n";

// An unknown name returns false and leaves r unchanged.
bool ParseRoute(const std::string& s, Route& r) {
  if (s == "any") r = Route::Any;
  else if (s == "ticker") r = Route::Ticker;
  else if (s == "week") r = Route::TickerWeek;
  else if (s == "timespan") r = Route::Timespan;
  else if (s == "pdf") r = Route::Pdf;
  else return false;
  return true;
}

// For example, "pdf:status" gives Status with code 500, "any:slow=250" gives Slow with 250 ms, and
// "ticker:huge=4096" gives Huge with 4096 bytes. The argument is read with atoll, so a non-numeric
// one becomes 0. A missing colon, an unknown route or an unknown kind rejects the whole spec.
bool ParseFault(const std::string& spec, Route& route, FaultSpec& f) {
  const auto colon = spec.find(':');
  if (colon == std::string::npos || !ParseRoute(spec.substr(0, colon), route)) return false;
  std::string kind = spec.substr(colon + 1), arg;
  if (auto eq = kind.find('='); eq != std::string::npos) {
    arg = kind.substr(eq + 1);
    kind.resize(eq);
  }
  const long long n = arg.empty() ? 0 : std::atoll(arg.c_str());
  if (kind == "status") f.kind = Fault::Status, f.status = static_cast<int>(n ? n : 500);
  else if (kind == "garbage") f.kind = Fault::Garbage;
  else if (kind == "empty") f.kind = Fault::Empty;
  else if (kind == "slow") f.kind = Fault::Slow, f.delayMs = static_cast<int>(n);
  else if (kind == "drop") f.kind = Fault::Drop;
  else if (kind == "stall") f.kind = Fault::Stall, f.delayMs = static_cast<int>(n);
  else if (kind == "huge") f.kind = Fault::Huge, f.bytes = static_cast<std::size_t>(n);
  else return false;
  return true;
}

// Usage errors exit with 2; a server that fails to start exits with 1.
int Fail(const std::string& message) {
  std::cerr << "orvana-standin: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  StandinOptions opt;
  GenerateOptions gen;
  std::string user = kDefaultUser, password = kDefaultPassword, apiKey = kDefaultApiKey, msg = "OK", portFile;
  int state = 200;
  bool printPort = false;
  std::vector<std::pair<Route, FaultSpec>> faults;
  // The flag options are tested before value is called, so they never consume the next argument.
  // Every other option takes the next argument, so an option in last place fails as missing even
  // when unknown.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--https") opt.https = true;
    else if (a == "--print-port") printPort = true;
    else if (a == "--help" || a == "-h") return std::cout << kUsage, 0;
    else if (!value(v)) return Fail("missing value or unknown option " + a);
    else if (a == "--port") opt.port = std::atoi(v.c_str());
    else if (a == "--cert") opt.certFile = v, opt.https = true;
    else if (a == "--key") opt.keyFile = v, opt.https = true;
    else if (a == "--user") user = v;
    else if (a == "--password") password = v;
    else if (a == "--api-key") apiKey = v;
    else if (a == "--recordings") gen.count = std::atoi(v.c_str());
    else if (a == "--days") gen.days = std::atoi(v.c_str());
    else if (a == "--first-day") gen.firstDay = v;
    else if (a == "--seed") gen.seed = static_cast<unsigned>(std::atoll(v.c_str()));
    else if (a == "--state") state = std::atoi(v.c_str());
    else if (a == "--msg") msg = v;
    else if (a == "--port-file") portFile = v;
    else if (a == "--fault") {
      // Faults are kept in command-line order and later handed to SetFault in that order.
      Route r;
      FaultSpec f;
      if (!ParseFault(v, r, f)) return Fail("bad fault " + v);
      faults.emplace_back(r, f);
    } else return Fail("unknown option " + a);
  }

  // Block the stop signals before any thread starts, then wait for them here.
  sigset_t stopSignals;
  // Threads inherit the signal mask, so blocking SIGTERM and SIGINT before the server starts keeps
  // them pending for sigwait below. Without this they would end the process with no Stop.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // With SIGPIPE ignored, a write to a closed socket returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  StandinServer server(opt);
  server.SetCredentials(user, password, apiKey);
  server.SetResult(state, msg);
  server.AddGenerated(gen);
  for (auto& [r, f] : faults) server.SetFault(r, f);
  if (!server.Start()) {
    std::cerr << "orvana-standin: " << server.LastError() << "\n";
    return 1;
  }
  // The bare port comes before the Serving block, so a reader can take the first line as the port.
  if (printPort) std::cout << server.Port() << "\n";
  std::cout << "Serving " << server.BaseUrl() << "\n"
            << "  ticker   " << server.TickerUrl() << "\n"
            << "  week     " << server.TickerWeekUrl() << "\n"
            << "  timespan " << server.TimespanUrl() << "\n"
            << "  pdf      " << server.DownloadUrl() << "\n";
  if (!server.CaFile().empty()) std::cout << "  trust    ORVANA_CA_FILE=" << server.CaFile() << "\n";
  // The flush lets a parent reading through a pipe see these lines before main blocks in sigwait.
  std::cout.flush();
  if (!portFile.empty()) {
    // Writing to a temporary file and then renaming it means a reader waiting for portFile never
    // sees a half-written port.
    const std::string tmp = portFile + ".tmp";
    std::ofstream(tmp) << server.Port() << "\n";
    std::rename(tmp.c_str(), portFile.c_str());
  }
  int sig = 0;
  // Blocks until a stop signal arrives. The server is then stopped and the port file removed, so
  // no file is left naming a closed port.
  sigwait(&stopSignals, &sig);
  server.Stop();
  if (!portFile.empty()) std::remove(portFile.c_str());
  return 0;
}
