// Start-up: data folder, log, checks, database file, settings, registry.
#include <filesystem>
#include <limits>
#include <system_error>

#include "app/core_api.h"
#include "app/data_folder_check.h"
#include "app/file_mode.h"
#include "app/folder_volume.h"
#include "app/folders.h"
#include "app/native_path.h"
#include "app/service_addresses.h"
#include "app/template_copy.h"
#include "app/system_log.h"
#include "app/whole_number.h"

namespace orvana {
namespace fs = std::filesystem;
namespace {

constexpr int kCsidlCommonAppData = 35;
constexpr const char* kDbTemplate = "empty.db";
constexpr const char* kDbFile = "data.db";

// A failing step is skipped; the next one runs.
template <typename F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

std::string Sub(std::initializer_list<const char*> parts) {
  std::string out;
  for (const char* p : parts) out += kPathSepStr + std::string(p);
  return out;
}

int16_t ToInt16OrZero(const std::string& text) {
  return static_cast<int16_t>(
      ToWholeNumber(text, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()).value_or(0));
}

void ComputeDataFolder(AppContext& app) {
  const std::string special = GetSpecialFolderPath(app, kCsidlCommonAppData, false);
  std::string base = GetFolderOfPath(special);
  // A fresh account may not have the folder yet; the data folder below it is
  // created next, so use it as named rather than falling back to the root.
  if (base.empty()) base = GetAbsolutePath(special);
  app.cfg.dataFolder = base + Sub({"Norvadex", "Kuvo", "OrvanaIF"});
}

// Anything standing at the name counts, a link included (even one that
// leads nowhere): the store refuses what is not a plain file at its first
// use and replaces it then.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(NativePath(path), ec));
}

void ProvisionDatabase(AppContext& app) {
  app.cfg.databaseFile = app.cfg.dataFolder + kPathSepStr + kDbFile;
  app.cfg.databaseNotMade = false;
  if (Exists(app.cfg.databaseFile)) {
    app.WriteLog("DB-File exists: " + app.cfg.databaseFile);
    return;
  }
  app.WriteLog("DB-File has to be created");
  const std::string error = CopyDatabaseTemplate(app, app.checkDatabaseCopy);
  if (Exists(app.cfg.databaseFile)) {
    app.WriteLog("DB-File created: " + app.cfg.databaseFile);
  } else {
    app.cfg.databaseNotMade = true;
    const std::string why = error.empty() ? std::string("file not found") : error;
    app.WriteLog("DB-File creation FAILED: " + why + ", " + app.cfg.databaseFile);
  }
}

void ReadSettings(AppContext& app) {
  RuntimeConfig& c = app.cfg;
  Step([&] {
    auto n = ToWholeNumber(GetSetting(app, "autostart", "0"), std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::max());
    c.autostart = n && *n == 1;
  });
  Step([&] { c.apiKey = GetSetting(app, "apikey", "3158204769130472"); });
  Step([&] { c.timeZone = GetSetting(app, "timezone", "Europe/Berlin"); });
  Step([&] {
    c.requestIntervalSeconds = ToInt16OrZero(GetSetting(app, "request_timer_time", "0"));
    c.automaticRequests = c.requestIntervalSeconds != 0;
  });
  Step([&] { c.userName = DecodeSetting(app, GetSetting(app, "param1", "")); });
  Step([&] { c.password = DecodeSetting(app, GetSetting(app, "param2", "")); });
  Step([&] {
    ReadServiceAddresses(app, AddressDefaults::Startup);
    if (c.debugAddresses) app.WriteLog("OrvanaIF running in DEBUG MODE !!!");
  });
}

void DetectAutostart(AppContext& app) {
  std::string entry = app.os.ReadAutostartEntry(RegRoot::LocalMachine);
  if (entry.empty()) entry = app.os.ReadAutostartEntry(RegRoot::CurrentUser);
  if (entry.empty()) return;
  app.cfg.autostart = true;
  SaveSetting(app, "autostart", "1");
}

void ReadRecordsFolder(AppContext& app) {
  const std::string records = GetAbsolutePath(RegReadText(app, RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder"));
  if (!records.empty()) {
    app.cfg.recordsFolder = GetFolderOfPath(records);
    // A share not mounted yet (an autostart before the network): the folder
    // is kept and waited for, so the requests find it once it is there.
    if (app.cfg.recordsFolder.empty() && WaitsForItsVolume(app, kRecordsFolderVolume, records))
      app.cfg.recordsFolder = records;
    return;
  }
  app.WriteLog("No Kuvo RecordsFolder in Registry detected.");
  app.cfg.recordsFolder = "";
  const std::string base = GetAbsolutePath(RegReadText(app, RegRoot::LocalMachine, kKeyFileSystem, "BaseFolder"));
  app.WriteLog(base.empty() ? std::string("No Kuvo BaseFolder in Registry detected.")
                            : "Kuvo BaseFolder in Registry detected: " + base);
}

// Said once at start-up; every request reads it again, so IT's change
// applies without a restart.
void ReadExportingWorkstation(AppContext& app) {
  const std::string value = RegReadText(app, RegRoot::LocalMachine, kKeyFileSystem, kExportingWorkstationValue);
  bool known = true;
  app.cfg.exportingWorkstation = ParseExportingWorkstation(value, &known);
  if (!known) app.WriteLog("ExportingWorkstation \"" + value + "\" is unknown; \"auto\" applies.");
}

void SetPdfFolder(AppContext& app) {
  RuntimeConfig& c = app.cfg;
  if (!c.recordsFolder.empty()) {
    if (ReachConfiguredFolder(app, kRecordsFolderVolume, c.recordsFolder) != FolderReach::Unreachable)
      ReachConfiguredFolder(app, kPdfFolderVolume, c.recordsFolder + c.pdfSubFolder);
    c.pdfFolder = c.recordsFolder + c.pdfSubFolder;
  } else {
    c.pdfFolder = "";
    c.automaticRequests = false;
  }
  app.WriteLog("PDF File Directory: " + c.pdfFolder);
}

void ReadLinkFolder(AppContext& app) {
  app.cfg.linkFolder = GetAbsolutePath(RegReadText(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder"));
  if (!app.cfg.linkFolder.empty()) return;
  RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", 0);
  RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", 0);
}

// A data folder that is a junction or link may lead to a folder someone
// else chose, so nothing is written into it, the log included: the event
// log and a message box say why the program ends.
bool RefuseLinkedDataFolder(AppContext& app) {
  std::string why;
  Step([&] { why = WhyDataFolderUntrusted(app.cfg.dataFolder); });
  if (why.empty()) return false;
  const std::string folder = app.cfg.dataFolder;
  app.cfg.dataFolder.clear();  // the log writes nothing without a data folder
  Step([&] {
    ReportSystemEvent(SystemEvent::FailingFiles,
                      "The data folder " + folder + " is " + why + "; OrvanaIF does not use it and ends.");
  });
  Step([&] {
    app.ui->MessageBox("Der Datenordner " + folder +
                       " ist eine Verknüpfung auf einen anderen Ordner und wird deshalb nicht verwendet. OrvanaIF "
                       "wird beendet. Bitte wenden Sie sich an Ihre IT-Betreuung: der Ordner muss entfernt und "
                       "OrvanaIF neu installiert werden.",
                       MessageKind::Error);
  });
  return true;
}

}  // namespace

std::string CopyDatabaseTemplate(AppContext& app, const CopyCheck& check) {
  const std::string source = Utf8Path(NativePath(app.os.ProgramFolder()) / kDbTemplate);
  // A copy under a name of its own, renamed into place, so a crash or a
  // second start never leaves a half-copied database under the real name.
  return CopyTemplateInto(source, app.cfg.databaseFile, false, check);
}

StartupResult Main(AppContext& app, const std::function<void()>& loadWindow) {
  RuntimeConfig& c = app.cfg;
  Step([&] { ComputeDataFolder(app); });
  Step([&] { CreateFolderRecursive(c.dataFolder); });
  if (RefuseLinkedDataFolder(app)) return StartupResult::DataFolderRefused;
  app.WriteLog("################################################start");
  app.WriteLog("OrvanaIF started.");
  if (!IsWin7OrAbove(app)) {
    Step([&] {
      app.ui->MessageBox(
          "OrvanaIF expects Win7 or above and does not work on OS-Versions below Win7. Closing OrvanaIF ...",
          MessageKind::Error);
    });
    app.WriteLog("OrvanaIF expects Win7 or above..., closing app.");
    return StartupResult::OldOs;
  }
  Step([&] { ProvisionDatabase(app); });
  bool alone = true;
  Step([&] { alone = app.os.ClaimSingleInstance(); });
  if (!alone) {
    Step([&] {
      app.ui->MessageBox(
          "OrvanaIF application is already running, check/click the symbol in the taskinfo area.",
          MessageKind::Information);
    });
    app.WriteLog("OrvanaIF application is already running..., closing new instance.");
    return StartupResult::SecondInstance;
  }
  c.pdfSubFolder = Sub({"Orvana", "PDF"});
  ReadSettings(app);
  Step([&] { DetectAutostart(app); });
  Step([&] { ReadRecordsFolder(app); });
  Step([&] { ReadExportingWorkstation(app); });
  Step([&] { SetPdfFolder(app); });
  Step([&] { ReadLinkFolder(app); });
  Step([&] { c.iniEnabled = RegReadNumber(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni") == 1 ? 1 : 0; });
  Step([&] { c.shortcutEnabled = RegReadNumber(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled") == 1 ? 1 : 0; });
  c.exportMode = ExportModeFor(c.iniEnabled, c.shortcutEnabled, c.exportMode);
  app.WriteLog("Write Ini/Lnk File directory: " + c.linkFolder);
  app.WriteLog("Write Ini File enabled: " + std::to_string(c.iniEnabled));
  app.WriteLog("Write Lnk File enabled: " + std::to_string(c.shortcutEnabled));
  app.WriteLog("OrvanaIF Main-Starting procedure finished");
  if (loadWindow) loadWindow();
  return StartupResult::Loaded;
}

}  // namespace orvana
