#pragma once
// The login test of the settings page: the typed values become the stored
// login at once and are tried with one ticker request.
#include <functional>
#include <string>

#include "app/app_context.h"
#include "sync/request_view.h"

namespace orvana {

class RequestWorker;

// Window thread. False, and nothing happens, while a request runs or the
// program closes. Otherwise the typed login is stored at once and tried on
// the request's worker thread, so the window keeps answering while the
// service is slow; the timer is stopped meanwhile. What the service said
// follows on the window thread: message box, status line and log line for
// both outcomes, then `shown` with whether it answered result.state 200.
bool StartCredentialCheck(AppContext& app, RequestWorker& worker, RequestView& view, RequestGate& gate,
                          const std::string& username, const std::string& password,
                          std::function<void(bool valid)> shown);

}  // namespace orvana
