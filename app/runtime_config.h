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
  std::string strAutostart;
  std::string strApiKey;
  std::string strTimezone;
  std::string strUsername;
  std::string strPassword;
  int16_t iRequestTimerTime = 0;
  int16_t iRequestEnabled = 0;
  std::string strRequestDataUrl0;
  std::string strRequestDataUrl1;
  std::string strRequestDataUrl2;
  std::string strRequestDownloadUrl;
  std::string strDbFile;
  std::string strAppDataFolder;
  int16_t iDebug = 0;
  std::string strRecordsFolder;
  std::string strPdfSubFolder;
  std::string strPdfFolder;
  std::string strLinkFolder;
  int16_t iEnabledIni = 0;
  int16_t iEnabledLnk = 0;
  int16_t iFileMode = 0;  // 0 none, 1 INI only, 2 shortcut only, 3 both
};

}  // namespace orvana
