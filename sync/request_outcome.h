#pragma once
// What one timed or manual request came to, as a value the window can act
// on: whether exports work, and if not, which kind of stop it is.
#include <string>

namespace orvana {

enum class StopKind {
  None,      // the request worked
  Service,   // not reachable: connection, name, TLS, time-out, HTTP 500 and up
  Login,     // HTTP 401/403, or an answer whose result.state is 401 or 403
  Answer,    // not JSON, no result, state 0, or another result.state from 400
  Files,     // records folder, link folder or its share unreachable, disk full;
             // the data folder's export lock held longer than any export takes
  Database,  // the local database cannot be read or written
};

struct RequestOutcome {
  StopKind kind = StopKind::None;
  // Plain words on what stopped it (a folder, an HTTP status); no secret.
  std::string detail;
  // What the user can do, where the kind's usual advice does not fit.
  std::string advice;
  // Set when this workstation left the request to another one (or is set
  // never to export): what the tray and status.json say instead. No stop.
  std::string exportsElsewhere;
  int stored = 0;    // recordings stored by this request
  int heldBack = 0;  // recordings left for the next request by a failure
};

// "service", "login", "answer", "files", "database"; "" for None.
const char* StopKindName(StopKind kind);

// Keeps the first stop of a request: the one that shows what to fix first.
inline void NoteStop(RequestOutcome& outcome, StopKind kind, const std::string& detail) {
  if (outcome.kind != StopKind::None || kind == StopKind::None) return;
  outcome.kind = kind;
  outcome.detail = detail;
}

}  // namespace orvana
