// An INI file that another program holds open while a request would replace
// it, as a practice program does while it imports one: the replace fails,
// the old file stays as it was, the failure is logged, and the next request
// replaces it without fetching the recording's PDF a second time. The
// holder is a second process (this program in its file-holder mode), once
// sharing reading only and once sharing deleting as well.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core_api.h"
#include "child_process_win.h"
#include "service/service_client.h"
#include "store/record_store.h"
#include "sync/request_cycle.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

constexpr const char* kWriteFailure = "Failure when writing Ini-File to disk: ";
constexpr const char* kHeldText = "[Files]\r\nPdf=as the practice program read it\r\n";

class HeldOpenWin : public WineFixture {
 protected:
  fs::path Pdfs() const { return records / "Orvana" / "PDF"; }
  // Every recording new again: no rows, no files.
  void StartOver(const fs::path& freshDb) {
    for (const fs::path& dir : {Pdfs(), links})
      for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    // (MinGW's copy_file refuses to overwrite even when told to.)
    fs::remove(DataFolder() / "data.db");
    fs::copy_file(freshDb, DataFolder() / "data.db");
  }
  // This run's log lines that begin with `start` and name `file`.
  long Count(const std::vector<std::string>& log, const std::string& start, const std::string& file) const {
    long n = 0;
    for (const auto& line : log)
      n += line.rfind(start, 0) == 0 && line.size() >= file.size() &&
                   line.compare(line.size() - file.size(), file.size(), file) == 0
               ? 1
               : 0;
    return n;
  }
};

TEST_F(HeldOpenWin, AnIniHeldOpenStaysAsItWasAndTheNextRequestReplacesItWithoutASecondDownload) {
  const char* url = std::getenv("ORVANA_STANDIN_URL");
  if (!url || !*url) GTEST_SKIP() << "ORVANA_STANDIN_URL names no stand-in service";
  ConfigureExport(url);
  ASSERT_EQ(Main(app, [] {}), StartupResult::Loaded);
  const fs::path freshDb = DataFolder() / "fresh.db";
  fs::copy_file(DataFolder() / "data.db", freshDb);

  // Which INI files the stand-in's recordings make.
  std::string baseid;
  {
    RecordStore store(app);
    ServiceClient client(app);
    RecordingView view;
    RequestGate gate;
    RequestCycle(app, store, client, view, gate).RequestTicker();
    for (const auto& e : fs::directory_iterator(links))
      if (e.path().extension() == ".ini") baseid = Utf8Of(e.path().stem());
  }
  ASSERT_FALSE(baseid.empty());
  const fs::path ini = links / (baseid + ".ini");
  const std::string pdfName = "\\" + baseid + ".pdf";

  for (const std::string sharing : {"read", "read-delete"}) {
    SCOPED_TRACE("held open sharing " + sharing);
    StartOver(freshDb);
    const std::size_t logBefore = LogMessages(LogFile()).size();
    auto thisRun = [&] {
      std::vector<std::string> log = LogMessages(LogFile());
      log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(logBefore));
      return log;
    };
    {
      std::ofstream(ini, std::ios::binary) << kHeldText;
    }
    Child holder;
    ASSERT_TRUE(holder.Start(L"\"" + (ProgramDir() / "orvana_windows_tests.exe").wstring() +
                                 L"\" --orvana-file-holder \"" + ini.wstring() + L"\" " +
                                 std::wstring(sharing.begin(), sharing.end()),
                             true));
    ASSERT_TRUE(holder.WaitForOutput("held"));

    RecordStore store(app);
    ServiceClient client(app);  // WinHTTP
    RecordingView view;
    RequestGate gate;
    RequestCycle cycle(app, store, client, view, gate);
    cycle.RequestTicker();

    EXPECT_EQ(ReadBytes(ini), kHeldText);
    std::vector<std::string> log = thisRun();
    EXPECT_EQ(Count(log, kWriteFailure, ""), 1);
    const auto failure = std::find_if(log.begin(), log.end(), [](const std::string& line) {
      return line.rfind(kWriteFailure, 0) == 0;
    });
    ASSERT_NE(failure, log.end());
    EXPECT_GT(failure->size(), std::string(kWriteFailure).size()) << "no cause";
    EXPECT_EQ(Count(log, "Recording not stored, its files are written again with the next request: ",
                    baseid + ".pdf"),
              1);
    EXPECT_EQ(Count(log, "Downloaded PDF from Server: ", pdfName), 1);
    EXPECT_TRUE(fs::exists(Pdfs() / (baseid + ".pdf")));

    // Still there once the holder let go: nothing was marked for deletion
    // while it held the file.
    TerminateProcess(holder.pi.hProcess, 9);
    holder.Wait();
    EXPECT_EQ(ReadBytes(ini), kHeldText);
    cycle.RequestTicker();

    const std::string written = ReadBytes(ini);
    EXPECT_EQ(written.rfind("[Files]\r\nPdf=", 0), 0u) << written;
    EXPECT_NE(written, kHeldText);
    log = thisRun();
    EXPECT_EQ(Count(log, "Downloaded PDF from Server: ", pdfName), 1);
    EXPECT_EQ(Count(log, "PDF already in place from an earlier try: ", pdfName), 1);
    EXPECT_EQ(Count(log, "Created new Ini-File: ", "\\" + baseid + ".ini"), 1);
    for (const auto& e : fs::directory_iterator(links))
      EXPECT_NE(e.path().extension(), ".~") << Utf8Of(e.path());
  }
}

}  // namespace
}  // namespace orvana::wintest
