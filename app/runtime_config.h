#pragma once
// The runtime configuration: what start-up reads from the settings store and
// the registry, what the refresh keeps current and what every part reads.
// Owned by the application (AppContext) and passed by reference.
#include <cstdint>
#include <string>
#include <vector>

#include "app/workstation_claim.h"

namespace orvana {

inline constexpr const char* kAppTitle = "OrvanaIF";
inline constexpr const char* kAppVersion = "1.0.2";
inline constexpr const char* kSettingsSection = "Settings";
// The service host is configuration; an installation points the address
// settings at its real service.
inline constexpr const char* kDefaultServiceBase = "https://cloud.orvana.example";

// What is written for each recording beside its PDF. The values are the
// positions of the Settings page's choices.
enum class ExportMode : int16_t { PdfOnly = 0, IniOnly = 1, ShortcutOnly = 2, IniAndShortcut = 3 };
inline constexpr ExportMode kExportModes[] = {ExportMode::PdfOnly, ExportMode::IniOnly, ExportMode::ShortcutOnly,
                                              ExportMode::IniAndShortcut};
// False for a number that names none of the four, such as a skin's stray index.
constexpr bool IsExportMode(ExportMode mode) {
  return static_cast<int16_t>(mode) >= 0 && static_cast<int16_t>(mode) <= 3;
}

struct RuntimeConfig {
  bool autostart = false;
  std::string apiKey;
  std::string timeZone;
  std::string userName;
  std::string password;
  int16_t requestIntervalSeconds = 0;
  // Timed requests run: an interval is set and the records folder is known.
  bool automaticRequests = false;
  std::string tickerUrl;
  std::string weekTickerUrl;
  std::string timespanUrl;
  std::string pdfDownloadUrl;
  std::string databaseFile;
  // Start-up could not make the database file from the template (a data
  // folder read-only or full): each request tries again before it exports.
  bool databaseNotMade = false;
  std::string dataFolder;
  // The "..._debug" addresses replace the service addresses.
  bool debugAddresses = false;
  std::string recordsFolder;
  std::string pdfSubFolder;
  std::string pdfFolder;
  std::string linkFolder;
  // Configured folders that are missing and would now be created on another
  // volume than they were seen on (a share that dropped): the export waits.
  std::vector<std::string> unreachableFolders;
  // The link component's two switches as stored: another number than 0 or 1
  // is kept as it is and matches no mode.
  int16_t iniEnabled = 0;
  int16_t shortcutEnabled = 0;
  ExportMode exportMode = ExportMode::PdfOnly;
  // Whether this workstation exports (HKLM, set by IT).
  ExportingWorkstation exportingWorkstation = ExportingWorkstation::Auto;
};

}  // namespace orvana
