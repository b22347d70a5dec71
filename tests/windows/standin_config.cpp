/*
 * Writes the configuration the program reads at start-up so that a run talks to a service on
 * loopback: the records folder under LocalMachine, the link folder and both export switches under
 * CurrentUser, then the API key, the encoded login, the request interval and four service
 * addresses as settings. WriteStandinConfiguration takes its base address from ORVANA_STANDIN_URL,
 * while WriteServiceConfiguration takes any base.
 */
#include "standin_config.h"

#include <cstdlib>

#include "app/core_api.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace fs = std::filesystem;

std::string StandinUrl() {
  const char* url = std::getenv("ORVANA_STANDIN_URL");
  return url ? url : "";
}

// With no variable set the base is empty, so every address becomes a bare path such as
// "/webservice/download/pdf".
void WriteStandinConfiguration(AppContext& app, const fs::path& records, const fs::path& links,
                               const std::string& interval) {
  WriteServiceConfiguration(app, StandinUrl(), records, links, interval);
}

void WriteServiceConfiguration(AppContext& app, const std::string& base, const fs::path& records,
                               const fs::path& links, const std::string& interval) {
  app.os.RegWriteText(RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder", Utf8Of(records));
  app.os.RegWriteText(RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", Utf8Of(links));
  app.os.RegWriteDword(RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", 1);
  app.os.RegWriteDword(RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", 1);
  SaveSetting(app, "apikey", kStandinApiKey);
  // The login is stored in its encoded form; start-up decodes param1 and param2 back into the
  // plain user name and password.
  SaveSetting(app, "param1", EncodeSetting(app, kStandinUser));
  SaveSetting(app, "param2", EncodeSetting(app, kStandinPassword));
  SaveSetting(app, "request_timer_time", interval);
  SaveSetting(app, "request_data_url0", base + "/webservice/api/v1/recordings/ticker");
  SaveSetting(app, "request_data_url1", base + "/webservice/api/v1/recordings/ticker/week");
  SaveSetting(app, "request_data_url2", base + "/webservice/api/v1/recordings/timespan");
  SaveSetting(app, "request_download_url", base + "/webservice/download/pdf");
}

// The extension must equal ext with its dot, as in ".pdf". A missing folder sets ec and counts 0
// instead of throwing.
int CountFiles(const fs::path& dir, const std::string& ext) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) n += e.path().extension() == ext ? 1 : 0;
  return n;
}

}  // namespace orvana::wintest
