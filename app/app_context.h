#pragma once
// Everything the core shares: the runtime configuration, the OS layer, the
// clock, the event log and the port to the window. Owned by the application.
#include <functional>
#include <string>
#include <string_view>

#include "app/clock.h"
#include "app/close_request.h"
#include "app/event_log.h"
#include "app/platform/platform.h"
#include "app/runtime_config.h"
#include "app/ui_port.h"

namespace orvana {

class AppContext {
 public:
  AppContext(Platform& os, Clock& clock, UiPort& ui) : os(os), clock(clock), ui(&ui), log(cfg, clock) {}
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  std::string WriteLog(std::string_view message) { return log.WriteLog(message); }

  RuntimeConfig cfg;
  Platform& os;
  Clock& clock;
  UiPort* ui;  // the window replaces the start-up port once it exists
  EventLog log;
  // Set once the program is to end; long work checks it and stops early.
  CloseRequest closing;
  // Judges start-up's copy of the database template before it takes the
  // database's name ("" when sound). app/ has no database engine: the
  // program sets the store's check (CheckDatabaseCopy); unset, a copy is
  // judged by its length alone.
  std::function<std::string(const std::string& path)> checkDatabaseCopy;
};

}  // namespace orvana
