/*
 * Writes a full demo configuration through the program's own registry and settings layer. It
 * builds an AppContext over the platform's stores, the system clock and a UI that shows nothing.
 * Writer records the name of each value whose write fails. WriteDemoConfig turns that list into
 * its result: "" on success, otherwise "could not write" followed by the names.
 */
#include "demo_config.h"

#include <memory>
#include <vector>

#include "app/clock.h"
#include "app/core_api.h"
#include "app/platform/platform.h"
#include "app/ui_port.h"

namespace orvana::demo {
namespace {

struct Writer {
  AppContext& app;
  std::vector<std::string> failures;

  void Text(RegRoot root, const char* key, const std::string& name, const std::string& value) {
    // A nonzero result from the registry write counts as a failure.
    if (RegWriteValue(app, root, key, name, value) != 0) failures.push_back(name);
  }
  void Dword(RegRoot root, const char* key, const std::string& name, uint32_t value) {
    if (RegWriteDwordValue(app, root, key, name, value) != 0) failures.push_back(name);
  }
  void Setting(const std::string& key, const std::string& value) {
    SaveSetting(app, key, value);
    // The read-back uses a default of value plus "\x01", which can never equal value, so a setting
    // that was not stored counts as a failure.
    if (GetSetting(app, key, value + "\x01") != value) failures.push_back(key);
  }
};

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  // Commas go only between names; {"param1", "apikey"} gives "param1, apikey".
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

// Each address is the base exactly as given, with a fixed path appended.
std::string TickerUrl(const std::string& b) { return b + "/webservice/api/v1/recordings/ticker"; }
std::string TickerWeekUrl(const std::string& b) { return b + "/webservice/api/v1/recordings/ticker/week"; }
std::string TimespanUrl(const std::string& b) { return b + "/webservice/api/v1/recordings/timespan"; }
std::string DownloadUrl(const std::string& b) { return b + "/webservice/download/pdf"; }

std::string WriteDemoConfig(const DemoConfig& c) {
  std::unique_ptr<Platform> os = CreatePlatform();
  SystemClock clock;
  NullUi ui;
  AppContext app(*os, clock, ui);
  Writer w{app, {}};

  w.Text(RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder", c.recordsFolder);
  w.Text(RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", c.linkFolder);
  w.Dword(RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", c.writeIni ? 1 : 0);
  w.Dword(RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", c.writeLnk ? 1 : 0);

  w.Setting("param1", EncodeSetting(app, c.user));
  w.Setting("param2", EncodeSetting(app, c.password));
  // An empty key writes nothing, so any key already stored stays.
  if (!c.apiKey.empty()) w.Setting("apikey", c.apiKey);
  w.Setting("request_timer_time", std::to_string(c.interval));
  w.Setting("request_data_url0", TickerUrl(c.baseUrl));
  w.Setting("request_data_url1", TickerWeekUrl(c.baseUrl));
  w.Setting("request_data_url2", TimespanUrl(c.baseUrl));
  w.Setting("request_download_url", DownloadUrl(c.baseUrl));

  if (w.failures.empty()) return "";
  return "could not write " + Join(w.failures);
}

}  // namespace orvana::demo
