#include "sync/credential_check.h"

#include <exception>
#include <memory>

#include "app/core_api.h"
#include "service/answer_log_text.h"
#include "service/service_client.h"
#include "service/service_text.h"
#include "sync/request_cycle.h"

namespace orvana {
namespace {

std::vector<std::string> Path(const char* member) { return {"result", member}; }

struct ValidationAnswer {
  std::string state;  // as read, in its text form
  std::string msg;
};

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

bool ValidateCredentials(AppContext& app, ServiceClient& client, RequestView& view, RequestGate& gate,
                         const std::string& username, const std::string& password) {
  if (gate.Busy()) return false;
  RequestGate::Hold hold(gate);
  view.SetTimerEnabled(false);
  bool valid = false;
  try {
    StoreLogin(app, username, password);
    // Shared with the tree: a large answer's recordings wait in the text.
    const auto shared = std::make_shared<const std::string>(client.GetTicker(false));
    const std::string& answer = *shared;
    ValidationAnswer r = ReadValidationAnswer(shared);
    valid = r.state == "200";
    if (valid) {
      std::string m = RemoveCrLf(r.msg);
      app.ui->MessageBox(r.state + ", " + r.msg);
      view.SetStatus(StatusStamp(app) + ": " + r.state + ", " + m + " User validation successful",
                     StatusColour::Black);
      app.WriteLog("User validation successful: " + LoggableAnswer(app.cfg, m));
    } else {
      app.ui->MessageBox(answer);
      view.SetStatus(StatusStamp(app) + ": " + " User validation failure " + answer, StatusColour::Red);
      app.WriteLog("User validation failure: " + LoggableAnswer(app.cfg, answer));
    }
  } catch (const std::exception& e) {
    app.WriteLog(std::string("Failure In cmd_validate_Click: ") + e.what());
  }
  view.SetTimerEnabled(true);
  return valid;
}

}  // namespace orvana
