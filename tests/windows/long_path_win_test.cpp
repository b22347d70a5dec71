// Records and link folders whose full paths pass 300 characters: the PDF
// download, the INI file and the shortcut all land there.
#include <cstdlib>
#include <filesystem>

#include "app/core_api.h"
#include "app/folders.h"
#include "app/native_path.h"
#include "formats/json.h"
#include "service/service_client.h"
#include "store/record_store.h"
#include "sync/request_cycle.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

// A folder below `base` made of 40-character names until the path is longer than `length`.
std::string DeepFolder(const fs::path& base, const std::string& tag, std::size_t length) {
  std::string path = Utf8Of(base);
  for (int i = 0; path.size() <= length; ++i) path += "\\" + tag + std::string(36, static_cast<char>('a' + i % 26));
  return path;
}

// Counted with the system's own search in the extended form, which reaches
// past MAX_PATH on every Windows.
int CountIn(const std::string& folder, const std::string& ext) {
  const std::wstring pattern = L"\\\\?\\" + PathOf(folder).wstring() + L"\\*" + PathOf(ext).wstring();
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do ++n;
  while (FindNextFileW(h, &data));
  FindClose(h);
  return n;
}

using LongPaths = WineFixture;

TEST_F(LongPaths, ExportIntoFoldersLongerThan300Characters) {
  const char* url = std::getenv("ORVANA_STANDIN_URL");
  if (!url || !*url) GTEST_SKIP() << "ORVANA_STANDIN_URL names no stand-in service";
  const std::string base = url;
  const std::string records = DeepFolder(work, "rec", 300);
  const std::string links = DeepFolder(work, "lnk", 320);
  ASSERT_GT(links.size(), 300u);
  for (const std::string& folder : {records, links}) {
    std::string error;
    ASSERT_NE(CreateFolderRecursive(folder, &error), FolderCreation::Failed) << error;
  }
  ASSERT_TRUE(FolderExists(records));
  ASSERT_TRUE(FolderExists(links));

  os.RegWriteText(RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder", records);
  os.RegWriteText(RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", links);
  os.RegWriteDword(RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", 1);
  os.RegWriteDword(RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", 1);
  SaveSetting(app, "apikey", "demo-api-key");
  SaveSetting(app, "param1", EncodeSetting(app, "demo"));
  SaveSetting(app, "param2", EncodeSetting(app, "demo"));
  SaveSetting(app, "request_data_url0", base + "/webservice/api/v1/recordings/ticker");
  SaveSetting(app, "request_data_url1", base + "/webservice/api/v1/recordings/ticker/week");
  SaveSetting(app, "request_data_url2", base + "/webservice/api/v1/recordings/timespan");
  SaveSetting(app, "request_download_url", base + "/webservice/download/pdf");
  ASSERT_EQ(Main(app, [] {}), StartupResult::Loaded);

  RecordStore store(app);
  ServiceClient client(app);
  RecordingView view;
  RequestGate gate;
  RequestCycle cycle(app, store, client, view, gate);
  cycle.RequestTicker();
  ASSERT_FALSE(view.statuses.empty());
  EXPECT_NE(view.statuses.back().find("Request successful"), std::string::npos) << view.statuses.back();

  const int pdfs = CountIn(records + "\\Orvana\\PDF", ".pdf");
  EXPECT_GT(pdfs, 0);
  EXPECT_EQ(CountIn(links, ".ini"), pdfs);
  EXPECT_EQ(CountIn(links, ".lnk"), pdfs);
  for (const auto& line : LogMessages(LogFile())) EXPECT_EQ(line.find("Failure"), std::string::npos) << line;
  // The paths kept in data.db are the plain ones, never the extended form.
  RecordStore reader(app);
  ASSERT_TRUE(reader.OpenReadConnection());
  const std::string json = reader.GetJsonByDbRefId(reader.GetMaxRecordId());
  reader.CloseReadConnection();
  EXPECT_EQ(json.find("\\\\\\\\?\\\\"), std::string::npos) << json;
  EXPECT_NE(json.find("lnk"), std::string::npos);
}

}  // namespace
}  // namespace orvana::wintest
