#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/clock.h"
#include "app/log_file.h"
#include "app/runtime_config.h"

namespace orvana {

// The one reporting channel: "Log.txt" in the data folder, one append per
// entry, rotated past 2000000 bytes. The file stays open between entries
// (see LogFile for how a file renamed or deleted meanwhile is noticed);
// nothing is buffered, each entry has reached the file when WriteLog returns.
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

 private:
  const RuntimeConfig& cfg_;
  const Clock& clock_;
  LogFile file_;
  std::vector<std::string>* collected_ = nullptr;
  EventLog* through_ = nullptr;
  // The window thread and a request worker write lines; one at a time.
  std::mutex writing_;
};

}  // namespace orvana
