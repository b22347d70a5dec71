#pragma once
// The stand-in's shared state and its request handlers.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin_server.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace orvana::standin {

struct State {
  mutable std::mutex mu;
  std::atomic<bool> stopping{false};

  std::string user = kDefaultUser;
  std::string password = kDefaultPassword;
  std::string apiKey = kDefaultApiKey;
  LoginEncoding loginEncoding = LoginEncoding::Utf8;
  int resultState = 200;
  std::string resultMsg = "OK";

  std::vector<std::string> recordings;
  std::map<Route, std::vector<std::string>> routeRecordings;
  std::map<Route, std::pair<int, std::string>> rawAnswers;
  std::map<std::string, std::string> pdfs;
  std::set<std::string> missingPdfs;
  std::map<Route, FaultSpec> faults;

  std::vector<ReceivedRequest> requests;
  // Requests being answered right now, and the most at one time.
  int answering = 0;
  int mostAnswering = 0;
  std::map<int, int> connectionOfPort;

  void LogRawHead(int connection, const std::string& head);
  void LogParsed(const httplib::Request& req);
  std::optional<std::string> PdfLocked(const std::string& baseId) const;
  // The fault that hits this request, if any (Fault::None otherwise).
  FaultSpec TakeFault(Route route);
  // False when Stop cut the wait short.
  bool Wait(int ms) const;
};

// logHeads: record requests from the server's parser (HTTPS, where the relay
// sees only ciphertext).
void InstallRoutes(httplib::Server& server, State& state, bool logHeads);

}  // namespace orvana::standin
