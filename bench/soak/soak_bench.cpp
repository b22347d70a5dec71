// 5,000 automatic requests at interval 1 through the request cycle, in
// process, against the stand-in service: the same code the window's timer
// drives, minus Qt. Every tick is a request; the service answers the same
// recordings each time (already stored, so skipped) and one new recording
// every 50 requests (downloaded, INI file, shortcut, rows). Resident memory
// and open file descriptors are taken after request 100 and after the last.
//
//   soak_bench [--benchmark_counters_tabular=true]
//   ORVANA_SOAK_REQUESTS=N changes the number of requests (default 5000);
//   ORVANA_SOAK_NEW_EVERY=N adds a new recording every N requests (default 50, 0 = never).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/clock.h"
#include "app/core_api.h"
#include "app/platform/platform.h"
#include "demo_config.h"
#include "service/service_client.h"
#include "standin_server.h"
#include "store/record_store.h"
#include "sync/request_cycle.h"
#include "sync/request_view.h"

namespace {

namespace fs = std::filesystem;
using namespace orvana;

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long OpenFds() {
  long n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

// An isolated home for the run, removed afterwards.
struct Sandbox {
  fs::path root;
  Sandbox() {
    std::string tmpl = (fs::temp_directory_path() / "orvana-soak-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    for (const char* d : {"home", "registry", "data", "config", "xdg", "run", "records", "links"})
      fs::create_directories(root / d);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("ORVANA_REGISTRY_DIR", (root / "registry").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "xdg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// The window's side of the cycle; the records page is queried for real.
class SoakView : public RequestView {
 public:
  explicit SoakView(RecordStore& store) : store_(store) {}
  void SetStatus(const std::string& text, StatusColour c) override {
    status = text;
    failed = c == StatusColour::Red;
  }
  void SetCountdownText(const std::string&) override {}
  void SetRequestCaption(const std::string&) override {}
  void SetPageLabel(const std::string&) override {}
  void DoEvents() override {}
  void ShowRecordsPage(int32_t page) override { rows = store_.QueryRecordsPage(page).rows.size(); }
  int32_t ScrollValue() override { return 1; }
  int32_t ScrollMax() override { return 1; }
  DateTime PickedDate() override { return DateTime{2020, 11, 18, 0, 0, 0}; }
  void ShowSettingsValues(const std::string&, const std::string&, int16_t) override {}
  void SetTimerEnabled(bool) override {}

  std::string status;
  bool failed = false;
  std::size_t rows = 0;

 private:
  RecordStore& store_;
};

int Requests() {
  const char* v = std::getenv("ORVANA_SOAK_REQUESTS");
  const int n = v ? std::atoi(v) : 0;
  return n > 100 ? n : 5000;
}

// A new recording every N requests (0: never).
int NewEvery() {
  const char* v = std::getenv("ORVANA_SOAK_NEW_EVERY");
  return v ? std::atoi(v) : 50;
}

void BM_SoakAutomaticRequests(benchmark::State& state) {
  const int total = Requests();
  for (auto _ : state) {
    Sandbox box;
    standin::StandinServer server;
    standin::GenerateOptions gen;
    gen.count = 20;
    server.AddGenerated(gen);
    if (!server.Start()) return state.SkipWithError(server.LastError().c_str());

    demo::DemoConfig c;
    c.recordsFolder = (box.root / "records").string();
    c.linkFolder = (box.root / "links").string();
    c.user = standin::kDefaultUser;
    c.password = standin::kDefaultPassword;
    c.apiKey = standin::kDefaultApiKey;
    c.interval = 1;
    c.baseUrl = server.BaseUrl();
    if (const std::string e = demo::WriteDemoConfig(c); !e.empty()) return state.SkipWithError(e.c_str());

    std::unique_ptr<Platform> os = CreatePlatform();
    SystemClock clock;
    NullUi ui;
    AppContext app(*os, clock, ui);
    if (Main(app, nullptr) != StartupResult::Loaded) return state.SkipWithError("start-up refused");
    RecordStore store(app);
    ServiceClient client(app);
    SoakView view(store);
    RequestGate gate;
    RequestCycle cycle(app, store, client, view, gate);
    cycle.RequestCountdown = app.cfg.iRequestTimerTime;

    long rss100 = 0, fds100 = 0, failures = 0;
    const auto started = std::chrono::steady_clock::now();
    int nextTorso = 500001;
    const int newEvery = NewEvery();
    for (int i = 1; i <= total; ++i) {
      if (newEvery > 0 && i % newEvery == 0) {
        const std::string id = std::to_string(nextTorso);
        server.AddRecording(
            "{\"recording\":{\"torso_id\":" + id + ",\"program\":\"Universal\",\"outcome\":\"ok\","
            "\"start\":\"2020-11-18 07:05:09\",\"end\":\"2020-11-18 08:10:00\",\"duration\":\"01:04:51\","
            "\"base_id\":\"S-" + id + "\"},\"device\":{\"type\":\"Thermodesinfektor\",\"serial\":\"TD-1\","
            "\"cycle\":" + id + ",\"name\":\"Soak\"},\"release_data\":{\"process\":\"ok\",\"release\":\"yes\","
            "\"user\":\"praxis\",\"timestamp\":\"2020-11-18 08:20:00\",\"notes\":null}}");
        ++nextTorso;
      }
      cycle.Timer1_Timer();
      failures += view.failed;
      server.ClearRequests();  // the stand-in's own request log must not count
      if (i == 100) {
        rss100 = ResidentKb();
        fds100 = OpenFds();
      }
      // Intermediate points show whether memory levels off or keeps climbing.
      if (i == total / 4 || i == total / 2 || i == 3 * total / 4)
        state.counters["rss_kb_at_" + std::to_string(100 * i / total) + "pct"] = static_cast<double>(ResidentKb());
    }
    const long rssEnd = ResidentKb(), fdsEnd = OpenFds();
    state.counters["requests"] = total;
    state.counters["failed_requests"] = static_cast<double>(failures);
    state.counters["rows"] = static_cast<double>(store.QueryRecordsPage(1).maxId);
    std::error_code ec;
    long pdfs = 0;
    for (auto it = fs::directory_iterator(box.root / "records" / "Orvana" / "PDF", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
      ++pdfs;
    state.counters["pdfs"] = static_cast<double>(pdfs);
    state.counters["rss_kb_at_100"] = static_cast<double>(rss100);
    state.counters["rss_kb_at_end"] = static_cast<double>(rssEnd);
    state.counters["rss_growth_pct"] = rss100 ? 100.0 * static_cast<double>(rssEnd - rss100) / static_cast<double>(rss100) : 0;
    state.counters["fds_at_100"] = static_cast<double>(fds100);
    state.counters["fds_at_end"] = static_cast<double>(fdsEnd);
    state.counters["ms_per_request"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() / total;
    server.Stop();
    if (rssEnd > rss100 + rss100 / 10) state.SkipWithError("resident memory grew by more than 10%");
    else if (fdsEnd > fds100) state.SkipWithError("open file descriptors grew");
    else if (failures > 0) state.SkipWithError("some requests failed");
  }
}
BENCHMARK(BM_SoakAutomaticRequests)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
