#include "sync/settings_actions.h"

#include <exception>

#include "app/core_api.h"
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
  if (path.empty()) {
    app.ui->MessageBox("Bitte Pfad eingeben");
    return false;
  }
  std::string check = CheckFolder(path);
  if (check != "OK") {
    app.ui->MessageBox(check);
    return false;
  }
  return true;
}

}  // namespace

std::string RecordsFolderCommand(const std::string& folder) {
  return "recordsfolder;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;" + folder;
}

std::string ProgramExecutablePath(AppContext& app) {
  return app.os.ProgramFolder() + kPathSepStr + kExecutableName;
}

std::string AutostartCommand(AppContext& app, bool on) {
  return std::string("autostart;") + (on ? "1" : "0") + ";" + kAppTitle + ";" + ProgramExecutablePath(app);
}

void ApplyRecordsFolder(AppContext& app, const std::string& path) {
  try {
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
  if (app.cfg.recordsFolder.empty()) app.cfg.automaticRequests = 0;
}

void ApplyLinkFolder(AppContext& app, const std::string& path) {
  try {
    if (!FolderAcceptable(app, path) || path == app.cfg.linkFolder) return;
    app.WriteLog(" Apply IniFolder (changed manually), writing HalvetLnk\\LinkFolder: " + path);
    RegWriteValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", path);
    app.cfg.linkFolder = path;
  } catch (const std::exception& e) {
    LogFailure(app, "ApplyLinkFolder", e);
  }
}

void ApplyRequestTimerTime(AppContext& app, const std::string& text, int16_t& requestCountdown) {
  try {
    app.cfg.requestIntervalSeconds = Decimal::Parse(text).ToInt16();
    SaveSetting(app, "request_timer_time", text);
    if (app.cfg.requestIntervalSeconds != 0) {
      app.cfg.automaticRequests = 1;
      requestCountdown = app.cfg.requestIntervalSeconds;
    } else {
      app.cfg.automaticRequests = 0;
    }
    app.WriteLog(" Request Timer changed manually to: " + text);
  } catch (const std::exception& e) {
    LogFailure(app, "cb_request_timer_time_Click", e);
  }
}

void ApplyFileMode(AppContext& app, int16_t index) {
  try {
    app.cfg.exportMode = index;
    app.cfg.iniEnabled = (index == 1 || index == 3) ? 1 : 0;
    app.cfg.shortcutEnabled = (index == 2 || index == 3) ? 1 : 0;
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
    app.cfg.autostart = checked ? "1" : "0";
    SaveSetting(app, "autostart", app.cfg.autostart);
    app.os.StartCompanion(AutostartCommand(app, checked));
    app.WriteLog(" Autostart settings changed manually to: " + app.cfg.autostart);
  } catch (const std::exception& e) {
    LogFailure(app, "chk_autostart_Click", e);
  }
}

}  // namespace orvana
