#pragma once
#include <string>
#include <string_view>

#include "app/clock.h"
#include "app/runtime_config.h"

namespace orvana {

// The one reporting channel: "Log.txt" in the data folder, one
// open-append-close per entry, rotated past 2000000 bytes.
class EventLog {
 public:
  EventLog(const RuntimeConfig& cfg, const Clock& clock) : cfg_(cfg), clock_(clock) {}
  // Returns the log file's path, or "" for an empty message.
  std::string WriteLog(std::string_view message);
  std::string Path() const;

 private:
  const RuntimeConfig& cfg_;
  const Clock& clock_;
};

}  // namespace orvana
