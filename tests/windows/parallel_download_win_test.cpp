// PDFs fetched several at once through WinHTTP on the download threads: the
// same files, rows and log as one at a time against the stand-in, and a
// close that stops stalled transfers and leaves no staging file.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core_api.h"
#include "formats/json.h"
#include "service/service_client.h"
#include "store/record_store.h"
#include "sync/export_pipeline.h"
#include "support/watching_transport.h"
#include "sync/request_cycle.h"
#include "wine_fixture.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "loopback_listener_win.h"
// The port's method, not the Windows macro of the same name.
#undef MessageBox

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;


std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files with their bytes, the rows and the log without times.
struct Outcome {
  std::vector<std::string> files, rows, log;
  bool operator==(const Outcome&) const = default;
};

class ParallelDownloadWin : public WineFixture {
 protected:

  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (const fs::path& dir : {records / "Orvana" / "PDF", links})
      for (const auto& e : fs::directory_iterator(dir)) out.push_back(Utf8Of(e.path()) + " " + ReadFile(e.path()));
    return out;
  }

  Outcome Read(RecordStore& reader) {
    Outcome o;
    o.files = Files();
    EXPECT_TRUE(reader.OpenReadConnection());
    for (int32_t id = 1; id <= reader.GetMaxRecordId(); ++id) o.rows.push_back(reader.GetJsonByDbRefId(id));
    reader.CloseReadConnection();
    o.log = LogMessages(LogFile());
    return o;
  }

};

TEST_F(ParallelDownloadWin, FourAtOnceLeaveExactlyWhatOneAtATimeLeaves) {
  const char* url = std::getenv("ORVANA_STANDIN_URL");
  if (!url || !*url) GTEST_SKIP() << "ORVANA_STANDIN_URL names no stand-in service";
  ConfigureExport(url);
  ASSERT_EQ(Main(app, [] {}), StartupResult::Loaded);
  const fs::path db = DataFolder() / "data.db";
  const fs::path fresh = DataFolder() / "fresh.db";
  fs::copy_file(db, fresh);

  std::map<std::string, Outcome> outcomes;
  for (const std::string atOnce : {"1", "4"}) {
    for (const fs::path& dir : {records / "Orvana" / "PDF", links})
      for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    // (MinGW's copy_file refuses to overwrite even when told to.)
    fs::remove(db);
    fs::copy_file(fresh, db);
    // The log stays open for appending; this run's lines are those after now.
    const std::size_t logBefore = LogMessages(LogFile()).size();
    SaveSetting(app, "pdf_downloads_at_once", atOnce);
    RecordStore store(app);
    ServiceClient client(app);  // WinHTTP
    RecordingView view;
    RequestGate gate;
    RequestCycle cycle(app, store, client, view, gate);
    cycle.RequestTicker();
    outcomes[atOnce] = Read(store);
    auto& log = outcomes[atOnce].log;
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(logBefore));
  }
  EXPECT_GT(outcomes["1"].rows.size(), 4u);
  EXPECT_EQ(outcomes["4"].files, outcomes["1"].files);
  EXPECT_EQ(outcomes["4"].rows, outcomes["1"].rows);
  EXPECT_EQ(outcomes["4"].log, outcomes["1"].log);
}

// Answers every PDF request with a header and a first byte, then nothing
// more until it is stopped; counts the requests.
class Staller {
 public:
  Staller() {
    listener_ = ListenOnLoopback(16, port_);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~Staller() {
    stop_ = true;
    closesocket(listener_);
    acceptor_.join();
    std::lock_guard<std::mutex> lock(m_);
    for (std::thread& t : served_) t.join();
    WSACleanup();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/webservice/download/pdf"; }
  int Requests() const { return requests_; }

 private:
  void Accept() {
    for (;;) {
      SOCKET s = accept(listener_, nullptr, nullptr);
      if (s == INVALID_SOCKET) return;
      std::lock_guard<std::mutex> lock(m_);
      served_.emplace_back([this, s] { Serve(s); });
    }
  }
  void Serve(SOCKET s) {
    char buf[4096];
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      const int n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, n);
    }
    ++requests_;
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 100000\r\n\r\n%PDF-1.4\n";
    send(s, reply.data(), static_cast<int>(reply.size()), 0);
    while (!stop_) Sleep(20);
    closesocket(s);
  }

  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread acceptor_;
  std::mutex m_;
  std::vector<std::thread> served_;
};

std::string RecordingJson(int torsoid, const std::string& baseid) {
  return R"({"recording": {"torso_id": )" + std::to_string(torsoid) +
         R"(, "program": "Vario TD", "outcome": "ok", "start": "2020-11-18 07:05:09",
      "end": "2020-11-18 08:10:00", "duration": 65, "base_id": ")" + baseid + R"("},
    "device": {"type": "Thermodesinfektor", "serial": "SN-42", "cycle": 1234, "name": "Thermo 1"},
    "release_data": {"process": "ok", "release": "yes", "user": "Anna", "timestamp": "2020-11-18 08:15:00",
      "notes": "n"}})";
}

// (Under Wine a blocked WinHTTP read is not cut short by closing its handle;
// the transfer is given up at once all the same, and its helper thread ends
// at the 30 s receive time-out there, as in TransferLimitsWin.)
TEST_F(ParallelDownloadWin, ACloseStopsStalledTransfersAndLeavesNoStagingFile) {
  Staller staller;
  ConfigureExport(staller.Base());
  ASSERT_EQ(Main(app, [] {}), StartupResult::Loaded);
  app.cfg.pdfDownloadUrl = staller.Base();
  auto transport = std::make_shared<test::WatchingTransport>();
  transport->whileWaiting = [&](const std::string&) {
    if (staller.Requests() >= 4) app.closing.Request();
  };
  std::string json = "[";
  for (int i = 1; i <= 6; ++i) json += (i > 1 ? "," : "") + RecordingJson(4000 + i, std::to_string(7000 + i));
  const JsonValue list = ParseJson(json + "]");
  ASSERT_TRUE(list.IsCollection());
  RecordStore store(app);
  ServiceClient client(app, transport);
  ExportRecordings(app, store, client, list.AsCollection());

  EXPECT_EQ(staller.Requests(), 4);
  EXPECT_TRUE(fs::is_empty(records / "Orvana" / "PDF"));
  EXPECT_TRUE(fs::is_empty(links));
  const std::vector<std::string> log = LogMessages(LogFile());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Export stopped, the program is closing; recordings not yet looked at: 5");
  RecordStore reader(app);
  ASSERT_TRUE(reader.OpenReadConnection());
  EXPECT_EQ(reader.GetMaxRecordId(), 0);
  reader.CloseReadConnection();
}

}  // namespace
}  // namespace orvana::wintest
