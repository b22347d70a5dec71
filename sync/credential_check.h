#pragma once
// The login test of the settings page: the typed values become the stored
// login at once and are tried with one ticker request.
#include <string>

#include "app/app_context.h"
#include "sync/request_view.h"

namespace orvana {

class ServiceClient;

// True when the service answered result.state 200. Message box, status line
// and log line report both outcomes; the timer is stopped meanwhile.
bool ValidateCredentials(AppContext& app, ServiceClient& client, RequestView& view, RequestGate& gate,
                         const std::string& username, const std::string& password);

}  // namespace orvana
