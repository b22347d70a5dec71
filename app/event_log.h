#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/clock.h"
#include "app/log_file.h"
#include "app/runtime_config.h"
#include "app/system_log.h"

namespace orvana {

// The one reporting channel: "Log.txt" in the data folder, one append per
// entry, rotated past 2000000 bytes. The file stays open between entries
// (see LogFile for how a file renamed or deleted meanwhile is noticed);
// nothing is buffered, each entry has reached the file when WriteLog returns.
// Every entry is one line: control characters in a message are escaped.
class EventLog {
 public:
  EventLog(const RuntimeConfig& cfg, const Clock& clock) : cfg_(cfg), clock_(clock) {}
  // Returns the log file's path, or "" for an empty message.
  std::string WriteLog(std::string_view message);
  std::string Path() const;
  // While set, messages are kept here instead of being written: work done
  // ahead on another thread (a PDF fetched in advance) has its lines written
  // by the export when it reaches that recording, so the log reads in order.
  void CollectInto(std::vector<std::string>* lines) { collected_ = lines; }
  // While set, messages go to that log instead: a request worker's context
  // writes through the program's one log. Set only while no line is written.
  void WriteThrough(EventLog* other) { through_ = other; }

  // A file of fixed name in the data folder that was found to be no plain
  // file (a link, a FIFO, ...: plain_file.h) and left alone. Said once while
  // it stays so, not at every request; when it is the log itself, through
  // the machine's log, the only place left to say it.
  void NoteRefused(const std::string& path, const std::string& what);
  // The file at `path` opened as it should: a later refusal is news again.
  void NoteAccepted(const std::string& path);
  // The first file still refused in plain words ("Export.lock in the data
  // folder is a symbolic link"), "" when none is: the export health counts
  // it as a stop, so the practice's IT hears of it.
  std::string RefusedFiles() const;
  // Where the machine's log entries go; tests listen here.
  std::function<void(SystemEvent, const std::string&)> reportEvent = ReportSystemEvent;

 private:
  const RuntimeConfig& cfg_;
  const Clock& clock_;
  LogFile file_;
  std::vector<std::string>* collected_ = nullptr;
  EventLog* through_ = nullptr;
  // The window thread and a request worker write lines and note refused
  // files; one at a time.
  mutable std::recursive_mutex writing_;  // a refusal noted while writing writes too
  std::vector<std::pair<std::string, std::string>> refused_;  // path, what stands there

  bool IsRefused(const std::string& path) const;
};

}  // namespace orvana
