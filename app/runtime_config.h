#pragma once
// The runtime configuration: what start-up reads from the settings store and
// the registry, what the refresh keeps current and what every part reads.
// Owned by the application (AppContext) and passed by reference.
#include <cstdint>
#include <string>

namespace orvana {

inline constexpr const char* kAppTitle = "OrvanaIF";
inline constexpr const char* kAppVersion = "1.0.2";
inline constexpr const char* kSettingsSection = "Settings";
// The service host is configuration; an installation points the address
// settings at its real service.
inline constexpr const char* kDefaultServiceBase = "https://cloud.orvana.example";

struct RuntimeConfig {
  std::string autostart;
  std::string apiKey;
  std::string timeZone;
  std::string userName;
  std::string password;
  int16_t requestIntervalSeconds = 0;
  int16_t automaticRequests = 0;
  std::string tickerUrl;
  std::string weekTickerUrl;
  std::string timespanUrl;
  std::string pdfDownloadUrl;
  std::string databaseFile;
  std::string dataFolder;
  int16_t debugAddresses = 0;
  std::string recordsFolder;
  std::string pdfSubFolder;
  std::string pdfFolder;
  std::string linkFolder;
  int16_t iniEnabled = 0;
  int16_t shortcutEnabled = 0;
  int16_t exportMode = 0;  // 0 none, 1 INI only, 2 shortcut only, 3 both
};

}  // namespace orvana
