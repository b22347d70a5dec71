/*
 * Runs the settings page's login test as one round trip from the window thread to a worker and
 * back. StartCredentialCheck takes the gate, stops the timer and stores the typed login, then
 * hands a ticker request to the worker, which writes the answer text into a slot shared with the
 * show lambda. show reports the outcome, re-enables the timer, releases the gate and calls shown.
 * It also runs when the request or its start failed, then with no answer, reporting nothing and
 * passing false.
 */
#include "sync/credential_check.h"

#include <exception>
#include <memory>

#include "app/core_api.h"
#include "service/answer_log_text.h"
#include "service/service_client.h"
#include "service/service_text.h"
#include "sync/request_cycle.h"
#include "sync/request_worker.h"

namespace orvana {
namespace {

std::vector<std::string> Path(const char* member) { return {"result", member}; }

struct ValidationAnswer {
  std::string state;  // as read, in its text form
  std::string msg;
};

// An empty answer gives empty state and msg. Text that fails to parse, or parses to a scalar,
// becomes msg whole. A container other than a dictionary leaves both empty.
ValidationAnswer ReadValidationAnswer(const std::shared_ptr<const std::string>& answer) {
  ValidationAnswer r;
  if (answer->empty()) return r;
  JsonValue tree;
  try {
    tree = ParseAnswer(answer);  // as received: apostrophes in texts stay intact
  } catch (const std::exception&) {
    tree = JsonValue();
  }
  if (!tree.IsContainer()) r.msg = *answer;
  if (tree.IsDictionary()) {
    r.state = GetDictItem(tree, Path("state")).TextForm().value_or("");
    r.msg = GetDictItem(tree, Path("msg")).ToText();
  }
  return r;
}

// cfg is set before the save, so the new login is in use even when saving fails; that failure is
// only logged.
void StoreLogin(AppContext& app, const std::string& username, const std::string& password) {
  app.cfg.userName = username;
  app.cfg.password = password;
  try {
    SaveSetting(app, "param1", EncodeSetting(app, username));
    SaveSetting(app, "param2", EncodeSetting(app, password));
  } catch (const std::exception& e) {
    app.WriteLog(std::string("Failure In cmd_validate_Click: ") + e.what());
  }
}

}  // namespace

bool StartCredentialCheck(AppContext& app, RequestWorker& worker, RequestView& view, RequestGate& gate,
                          const std::string& username, const std::string& password,
                          std::function<void(bool valid)> shown) {
  if (gate.Busy() || app.closing.Requested()) return false;
  gate.Take();
  // The answer as received, handed from the worker to the window thread;
  // shared with the tree, as a large answer's recordings wait in the text.
  auto answer = std::make_shared<std::shared_ptr<const std::string>>();
  // app, view and gate are captured by reference, so they must outlive the request.
  const auto show = [&app, &view, &gate, answer, shown = std::move(shown)] {
    bool valid = false;
    try {
      if (*answer) {
        ValidationAnswer r = ReadValidationAnswer(*answer);
        // Only a state whose text is exactly "200" counts; a missing state reads as "".
        valid = r.state == "200";
        if (valid) {
          // The box shows msg with its line breaks, while the status and log lines get the
          // one-line form.
          std::string m = RemoveCrLf(r.msg);
          // A box at close would hold the closing lines for a click.
          if (!app.closing.Requested()) app.ui->MessageBox(r.state + ", " + r.msg, MessageKind::Information);
          view.SetStatus(StatusStamp(app) + ": " + r.state + ", " + m + " User validation successful",
                         StatusColour::Black);
          app.WriteLog("User validation successful: " + LoggableAnswer(app.cfg, m));
        } else {
          // On failure the whole answer text is shown, not msg.
          if (!app.closing.Requested()) app.ui->MessageBox(**answer, MessageKind::Error);
          view.SetStatus(StatusStamp(app) + ": " + " User validation failure " + **answer, StatusColour::Red);
          app.WriteLog("User validation failure: " + LoggableAnswer(app.cfg, **answer));
        }
      }
    } catch (const std::exception& e) {
      app.WriteLog(std::string("Failure In cmd_validate_Click: ") + e.what());
    }
    // Kept apart so that a failing timer call still reaches the gate release and shown.
    try {
      view.SetTimerEnabled(true);
    } catch (...) {
    }
    gate.Release();
    if (shown) shown(valid);
  };
  try {
    view.SetTimerEnabled(false);
    StoreLogin(app, username, password);
  } catch (const std::exception& e) {
    app.WriteLog(std::string("Failure In cmd_validate_Click: ") + e.what());
  }
  try {
    // The worker's snapshot of the settings carries the login just stored.
    worker.Start(
        [answer](AppContext& own, RecordStore&, ServiceClient& client) {
          // A failed request leaves the slot empty, so show reports nothing and shown gets false.
          try {
            *answer = std::make_shared<const std::string>(client.FetchTicker(false).Shown());
          } catch (const std::exception& e) {
            own.WriteLog(std::string("Failure In cmd_validate_Click: ") + e.what());
          }
        },
        show);
  } catch (const std::exception& e) {
    app.WriteLog(std::string("Failure In cmd_validate_Click: ") + e.what());
    // The worker never started, so show runs here on the window thread with no answer and still
    // releases the gate.
    show();
  }
  return true;
}

}  // namespace orvana
