#pragma once
// The application core's operations that the other folders call.
#include <functional>
#include <string>

#include "app/app_context.h"

namespace orvana {

// Registry access of the program (HKLM/HKCU through the platform layer).
// RegReadValue gives text, a number, or nothing; callers turn nothing into ""/0.
RegValue RegReadValue(AppContext& app, RegRoot root, const std::string& subkey, const std::string& name);
std::string RegReadText(AppContext& app, RegRoot root, const std::string& subkey, const std::string& name);
int32_t RegReadNumber(AppContext& app, RegRoot root, const std::string& subkey, const std::string& name);
int32_t RegWriteValue(AppContext& app, RegRoot root, const std::string& subkey, const std::string& name,
                      const std::string& text);
int32_t RegWriteDwordValue(AppContext& app, RegRoot root, const std::string& subkey, const std::string& name,
                           uint32_t value);

// Special folder by CSIDL (35 = common application data); "" on failure.
std::string GetSpecialFolderPath(AppContext& app, int csidl, bool create);

// Settings store of application "OrvanaIF", section "Settings".
std::string GetSetting(AppContext& app, const std::string& key, const std::string& defaultValue);
void SaveSetting(AppContext& app, const std::string& key, const std::string& value);

// Login values in their stored, scrambled form (key from setting "scramble_key").
std::string DecodeSetting(AppContext& app, const std::string& stored);
std::string EncodeSetting(AppContext& app, const std::string& plain);

bool IsWin7OrAbove(AppContext& app);

// Current UTC time as "yyyy-mm-dd hh:mm:ss".
std::string GetUtcTimestamp(AppContext& app);

void RefreshRuntimeConfig(AppContext& app);

// Copies the database template beside the executable to cfg.databaseFile
// (never over a file that stands there by then); `check` judges the copy
// before it takes the name. "" when done, else why not.
std::string CopyDatabaseTemplate(AppContext& app, const std::function<std::string(const std::string&)>& check);

// Start-up: checks the system and the single instance, reads the settings
// and the registry, prepares the folders and the database, then calls
// loadWindow; returns the process
// exit status (the refusals end with their message and a non-zero status
// only where the platform expects one). DataFolderRefused: the data folder
// is a junction or link (Windows only), reported to the event log.
enum class StartupResult { Loaded, OldOs, SecondInstance, DataFolderRefused };
StartupResult Main(AppContext& app, const std::function<void()>& loadWindow);

// Registry keys and names the program shares with the host suite.
inline constexpr const char* kKeyFileSystem = "Software\\Norvadex\\Kuvo\\FileSystem";
inline constexpr const char* kKeyHalvetLnk = "Software\\Norvadex\\Kuvo\\HalvetLnk";
inline constexpr const char* kKeyRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace orvana
