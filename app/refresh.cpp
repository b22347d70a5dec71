// Brings the runtime configuration up to date with the stores while running.
#include <limits>

#include "app/core_api.h"
#include "app/file_mode.h"
#include "app/folder_volume.h"
#include "app/folders.h"
#include "app/service_addresses.h"

namespace orvana {
namespace {

// Runs one refresh step and swallows any exception, so a failing read leaves its fields as they
// were and the later steps still run.
template <typename F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

// "<label> changed ...", "PREVIOUS <label>: old", "NEW <label>: new".
void LogChange(AppContext& app, const char* label, const std::string& before, const std::string& after) {
  app.WriteLog(std::string(label) + " changed manually or by other system during runtime.");
  app.WriteLog(std::string("PREVIOUS ") + label + ": " + before);
  app.WriteLog(std::string("NEW ") + label + ": " + after);
}

void RefreshRecordsFolder(AppContext& app) {
  RuntimeConfig& c = app.cfg;
  const std::string now = GetAbsolutePath(RegReadText(app, RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder"));
  if (now != c.recordsFolder)
    LogChange(app, "RecordsFolder Path", c.recordsFolder, now);
  // An empty value clears recordsFolder and returns before pdfFolder is set; automaticRequests
  // then turns off in RefreshRuntimeConfig, which checks recordsFolder.
  if (now.empty()) {
    c.recordsFolder = "";
    return;
  }
  c.recordsFolder = now;
  // The PDF subfolder is only reached for when the records folder is not unreachable, but
  // pdfFolder is set to it either way.
  if (ReachConfiguredFolder(app, kRecordsFolderVolume, now) != FolderReach::Unreachable)
    ReachConfiguredFolder(app, kPdfFolderVolume, now + c.pdfSubFolder);
  c.pdfFolder = now + c.pdfSubFolder;
}

void RefreshLinkFolder(AppContext& app) {
  RuntimeConfig& c = app.cfg;
  const std::string now = GetAbsolutePath(RegReadText(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder"));
  if (now != c.linkFolder)
    LogChange(app, "Ini/LinkFolder Path", c.linkFolder, now);
  if (!now.empty()) {
    ReachConfiguredFolder(app, kLinkFolderVolume, now);
  } else {
    // With no link folder both switches are cleared in the registry; the flag steps run after this
    // one, so the same refresh reads them as 0.
    RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", 0);
    RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", 0);
  }
  c.linkFolder = now;
}

// The number is taken as read: unlike start-up, a 2 stays a 2.
void RefreshFlag(AppContext& app, const char* value, const char* label, int16_t& flag) {
  // A missing or unreadable value reads as 0.
  const int32_t now = RegReadNumber(app, RegRoot::CurrentUser, kKeyHalvetLnk, value);
  if (now == flag) return;
  LogChange(app, label, std::to_string(flag), std::to_string(now));
  // A number outside int16 is logged but not stored, so each later refresh logs it again; e.g.
  // 70000 leaves the flag as it was.
  if (now < std::numeric_limits<int16_t>::min() || now > std::numeric_limits<int16_t>::max()) return;
  flag = static_cast<int16_t>(now);
}

}  // namespace

void RefreshRuntimeConfig(AppContext& app) {
  RuntimeConfig& c = app.cfg;
  Step([&] { ReadServiceAddresses(app, AddressDefaults::Refresh); });
  Step([&] { RefreshRecordsFolder(app); });
  Step([&] { RefreshLinkFolder(app); });
  Step([&] { RefreshFlag(app, "EnabledIni", "EnabledIni Flag", c.iniEnabled); });
  Step([&] { RefreshFlag(app, "Enabled", "Enabled Flag", c.shortcutEnabled); });
  // Derived from both freshly read flags, so it must follow the two flag steps.
  c.exportMode = ExportModeFor(c.iniEnabled, c.shortcutEnabled, c.exportMode);
  Step([&] {
    c.exportingWorkstation = ParseExportingWorkstation(
        RegReadText(app, RegRoot::LocalMachine, kKeyFileSystem, kExportingWorkstationValue));
  });
  // Recomputed on every refresh: an interval of 60 with an empty records folder gives false.
  c.automaticRequests = c.requestIntervalSeconds != 0 && !c.recordsFolder.empty();
  // A folder no longer configured is no longer waited for.
  std::erase_if(c.unreachableFolders, [&c](const std::string& f) {
    // Kept only while it equals one of the three folders as they now stand.
    return f != c.recordsFolder && f != c.pdfFolder && f != c.linkFolder;
  });
}

}  // namespace orvana
