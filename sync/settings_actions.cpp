/*
 * Carries out the settings page's changes: each Apply function updates the runtime configuration
 * in app.cfg and stores the value through the settings store, the current-user registry or a
 * command for the companion process. Every function catches standard exceptions and logs them
 * under a fixed label instead of passing them on to the window. Folders are checked first, with a
 * message box for an empty or missing path, and an unchanged folder starts no write.
 */
#include "sync/settings_actions.h"

#include <exception>

#include "app/core_api.h"
#include "app/file_mode.h"
#include "app/folders.h"
#include "formats/decimal.h"

namespace orvana {
namespace {

#ifdef _WIN32
constexpr const char* kExecutableName = "OrvanaIF.exe";
#else
constexpr const char* kExecutableName = "OrvanaIF";
#endif

void LogFailure(AppContext& app, const char* where, const std::exception& e) {
  app.WriteLog(std::string("Failure In ") + where + ": " + e.what());
}

// True when the folder may be applied; otherwise its message has been shown.
bool FolderAcceptable(AppContext& app, const std::string& path) {
  // Callers read false as already reported; the box is shown through app.ui, which must be set
  // here.
  if (path.empty()) {
    app.ui->MessageBox("Bitte Pfad eingeben", MessageKind::Error);
    return false;
  }
  if (!FolderExists(path)) {
    app.ui->MessageBox(FolderNotFoundMessage(path), MessageKind::Error);
    return false;
  }
  return true;
}

}  // namespace

// One semicolon-separated command for the companion, which writes the machine-wide value.
std::string RecordsFolderCommand(const std::string& folder) {
  return "recordsfolder;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;" + folder;
}

std::string ProgramExecutablePath(AppContext& app) {
  return app.os.ProgramFolder() + kPathSepStr + kExecutableName;
}

std::string AutostartCommand(AppContext& app, bool on) {
  // Example: on gives "autostart;1;" then the title and the executable path, each separated by a
  // semicolon.
  return std::string("autostart;") + (on ? "1" : "0") + ";" + kAppTitle + ";" + ProgramExecutablePath(app);
}

void ApplyRecordsFolder(AppContext& app, const std::string& path) {
  try {
    // A rejected or unchanged path starts no companion and leaves the configured folder as it was.
    if (FolderAcceptable(app, path) && path != app.cfg.recordsFolder) {
      app.WriteLog(
          " Apply FileSystem\\RecordsFolder (changed manually), starting OrvanaRK.exe to write to local_machine "
          "registry: " +
          path);
      app.os.StartCompanion(RecordsFolderCommand(path));
      app.cfg.recordsFolder = path;
    }
  } catch (const std::exception& e) {
    LogFailure(app, "ApplyRecordsFolder", e);
  }
  // Runs even after a failure: with no records folder, timed requests are switched off.
  if (app.cfg.recordsFolder.empty()) app.cfg.automaticRequests = false;
}

void ApplyLinkFolder(AppContext& app, const std::string& path) {
  try {
    // Unlike the records folder, the link folder is written directly to the current-user registry.
    if (!FolderAcceptable(app, path) || path == app.cfg.linkFolder) return;
    app.WriteLog(" Apply IniFolder (changed manually), writing HalvetLnk\\LinkFolder: " + path);
    RegWriteValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", path);
    app.cfg.linkFolder = path;
  } catch (const std::exception& e) {
    LogFailure(app, "ApplyLinkFolder", e);
  }
}

bool ApplyRequestInterval(AppContext& app, const std::string& text) {
  try {
    // Parsing comes first, so text that does not parse or fit changes nothing; a failed save after
    // it leaves the new interval applied but automaticRequests unchanged.
    app.cfg.requestIntervalSeconds = Decimal::Parse(text).ToInt16();
    SaveSetting(app, "request_timer_time", text);
    // An interval of 0 switches timed requests off, and the false return tells the caller not to
    // restart the countdown.
    app.cfg.automaticRequests = app.cfg.requestIntervalSeconds != 0;
    app.WriteLog(" Request Timer changed manually to: " + text);
    return app.cfg.automaticRequests;
  } catch (const std::exception& e) {
    LogFailure(app, "cb_request_timer_time_Click", e);
    return false;
  }
}

void ApplyExportMode(AppContext& app, ExportMode mode) {
  try {
    // app.cfg changes before the registry writes, so a failing write still leaves the new mode in
    // use for this run.
    app.cfg.exportMode = mode;
    app.cfg.iniEnabled = WritesIni(mode) ? 1 : 0;
    app.cfg.shortcutEnabled = WritesShortcut(mode) ? 1 : 0;
    RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", static_cast<uint32_t>(app.cfg.shortcutEnabled));
    RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni",
                       static_cast<uint32_t>(app.cfg.iniEnabled));
    app.WriteLog(" Ini-File settings changed manually to: " + std::to_string(app.cfg.iniEnabled));
    app.WriteLog(" Lnk-File settings changed manually to: " + std::to_string(app.cfg.shortcutEnabled));
  } catch (const std::exception& e) {
    LogFailure(app, "opt_file_Click", e);
  }
}

void ApplyAutostart(AppContext& app, bool checked) {
  try {
    // Stored as "1" or "0" both in the settings store and in the companion command.
    const std::string stored = checked ? "1" : "0";
    app.cfg.autostart = checked;
    SaveSetting(app, "autostart", stored);
    app.os.StartCompanion(AutostartCommand(app, checked));
    app.WriteLog(" Autostart settings changed manually to: " + stored);
  } catch (const std::exception& e) {
    LogFailure(app, "chk_autostart_Click", e);
  }
}

}  // namespace orvana
