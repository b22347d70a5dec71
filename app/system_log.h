#pragma once
// The machine's own log: the Windows event log (Application, source
// "OrvanaIF") or syslog (ident "OrvanaIF"). Only changes of the program's
// health go there, so the practice's IT sees starts, stops and recoveries
// without reading every workstation's Log.txt. The event ids are stable:
// the README lists them and the message table in the executable names them.
#include <cstdint>
#include <string>

namespace orvana {

enum class SystemEvent : uint16_t {
  Started = 1000,
  Closed = 1001,
  WorkingAgain = 1002,
  AnsweringAgain = 1003,
  FailingService = 1010,
  FailingLogin = 1011,
  FailingAnswer = 1012,
  FailingFiles = 1013,
  FailingDatabase = 1014,
  NotAnswering = 1015,
  EndedUnexpectedly = 1016,
};

// A failing event is a warning, the others are information.
bool IsWarning(SystemEvent event);

// Writes one entry; nothing happens (and nothing is reported) when the log
// cannot be reached or the source is not registered.
void ReportSystemEvent(SystemEvent event, const std::string& text);

}  // namespace orvana
