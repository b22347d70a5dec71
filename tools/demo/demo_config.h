#pragma once
// Writes a complete OrvanaIF configuration (registry values and settings)
// into the stores of the current environment, through the program's own
// registry layer and scrambler. HOME, XDG_* and ORVANA_REGISTRY_DIR decide
// where the stores are, exactly as they do for OrvanaIF itself.
#include <string>

namespace orvana::demo {

struct DemoConfig {
  std::string recordsFolder;  // HKLM FileSystem "RecordsFolder"
  std::string linkFolder;     // HKCU HalvetLnk "LinkFolder"
  bool writeIni = true;       // HKCU HalvetLnk "EnabledIni"
  bool writeLnk = true;       // HKCU HalvetLnk "Enabled"
  std::string user;           // setting "param1", scrambled
  std::string password;       // setting "param2", scrambled
  std::string apiKey;         // setting "apikey" (left alone when empty)
  int interval = 10;          // setting "request_timer_time"
  // Base address of the service; the four address settings are formed from it.
  std::string baseUrl;
};

// The four address settings for a service base address.
std::string TickerUrl(const std::string& baseUrl);
std::string TickerWeekUrl(const std::string& baseUrl);
std::string TimespanUrl(const std::string& baseUrl);
std::string DownloadUrl(const std::string& baseUrl);

// "" on success, else what could not be written.
std::string WriteDemoConfig(const DemoConfig& config);

}  // namespace orvana::demo
