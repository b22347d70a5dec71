// 20,000 automatic requests at interval 1 through the request cycle, in
// process, against the stand-in service: the same code the window's timer
// drives, minus Qt. Every tick is a request; the service answers the same
// recordings each time (already stored, so skipped), and, when asked for,
// one new recording every N requests (downloaded, INI file, shortcut, rows).
// Resident memory and open file descriptors are taken after request 100,
// after request 2,000 (a tenth of the run when it is shorter) and after the
// last; the goal is at most +2 % from request 2,000 to the end. The stand-in
// runs in a process of its own unless recordings are added during the run.
//
// BM_LargeAnswerPeakMemory: one automatic request whose answer holds
// 100,000 recordings (about 55 MB), all already stored, from a stand-in in
// its own process; the goal is a peak resident memory of at most three times
// the answer's size.
//
//   soak_bench [--benchmark_counters_tabular=true]
//   ORVANA_SOAK_REQUESTS=N changes the number of requests (default 20000);
//   ORVANA_SOAK_NEW_EVERY=N adds a new recording every N requests (default 0 = never);
//   ORVANA_LARGE_ANSWER=N recordings of the large answer (default 100000).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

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
#include "bench_sandbox.h"
#include "ratio_report.h"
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
  // Each request is waited for where it starts.
  void RunOnWindowThread(std::function<void()>) override {}
  void ShowRecordsPage(int32_t page) override { rows = store_.QueryRecordsPage(page).rows.size(); }
  int32_t ScrollValue() override { return 1; }
  int32_t ScrollMax() override { return 1; }
  DateTime PickedDate() override { return DateTime{2020, 11, 18, 0, 0, 0}; }
  void ShowSettingsValues(const std::string&, const std::string&, ExportMode) override {}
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
  return n > 100 ? n : 20000;
}

// A new recording every N requests (0: never).
int NewEvery() {
  const char* v = std::getenv("ORVANA_SOAK_NEW_EVERY");
  return v ? std::atoi(v) : 0;
}

// The stand-in in a process of its own, so neither its copy of an answer nor
// the heaps of its connection threads are counted; stopped when this goes.
class StandinProcess {
 public:
  StandinProcess(const fs::path& exe, int recordings, const fs::path& portFile) {
    const std::string count = std::to_string(recordings);
    const std::string portArg = portFile.string();
    std::vector<std::string> args = {exe.string(), "--recordings", count, "--days", "30", "--port-file", portArg};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    for (int k = 0; k < 600 && pid_ > 0; ++k) {
      std::ifstream in(portFile);
      if (in >> port_ && port_ > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~StandinProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

void BM_SoakAutomaticRequests(benchmark::State& state) {
  const int total = Requests();
  for (auto _ : state) {
    BenchSandbox box("soak");
    const int newEvery = NewEvery();
    // Only recordings added as the run goes need the stand-in in this
    // process; then the memory its threads take is counted with the program's.
    standin::StandinServer server;
    std::unique_ptr<StandinProcess> process;
    std::string baseUrl;
    if (newEvery > 0) {
      standin::GenerateOptions gen;
      gen.count = 20;
      server.AddGenerated(gen);
      if (!server.Start()) return state.SkipWithError(server.LastError().c_str());
      baseUrl = server.BaseUrl();
    } else {
      process = std::make_unique<StandinProcess>(fs::read_symlink("/proc/self/exe").parent_path() / "orvana-standin",
                                                 20, box.root / "port");
      if (process->Port() <= 0) return state.SkipWithError("the stand-in did not start");
      baseUrl = "http://127.0.0.1:" + std::to_string(process->Port());
    }

    if (const std::string e = box.WriteConfig(baseUrl); !e.empty()) return state.SkipWithError(e.c_str());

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
    cycle.RestartCountdown();

    long rss100 = 0, fds100 = 0, failures = 0, rssMark = 0;
    const int mark = std::min(2000, total / 10);
    const auto started = std::chrono::steady_clock::now();
    int nextTorso = 500001;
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
      cycle.Tick();
      cycle.WaitForRequest();
      failures += view.failed;
      if (!process) server.ClearRequests();  // the stand-in's own request log must not count
      if (i == 100) {
        rss100 = ResidentKb();
        fds100 = OpenFds();
      }
      if (i == mark) rssMark = ResidentKb();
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
    state.counters["rss_kb_at_mark"] = static_cast<double>(rssMark);
    state.counters["rss_growth_from_mark_pct"] =
        rssMark ? 100.0 * static_cast<double>(rssEnd - rssMark) / static_cast<double>(rssMark) : 0;
    state.counters["fds_at_100"] = static_cast<double>(fds100);
    state.counters["fds_at_end"] = static_cast<double>(fdsEnd);
    state.counters["ms_per_request"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() / total;
    if (!process) server.Stop();
    if (rssEnd > rss100 + rss100 / 10) state.SkipWithError("resident memory grew by more than 10%");
    else if (fdsEnd > fds100) state.SkipWithError("open file descriptors grew");
    else if (failures > 0) state.SkipWithError("some requests failed");
  }
}
BENCHMARK(BM_SoakAutomaticRequests)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return 0;
}

// The peak resident memory from here on (Linux 4.0 and later).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int LargeAnswerRecordings() {
  const char* v = std::getenv("ORVANA_LARGE_ANSWER");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 100000;
}


// Rows for every recording of the answer, so the export only looks them up.
bool StoreTorsoIds(const std::string& dbFile, int first, int count) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO trecords (torsoid, usrflds, ts_request) VALUES (?, '', '2020-11-18 06:00:00');",
                     -1, &insert, nullptr);
  for (int k = 0; k < count; ++k) {
    sqlite3_bind_int(insert, 1, first + k);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  const bool ok = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

void BM_LargeAnswerPeakMemory(benchmark::State& state) {
  const int recordings = LargeAnswerRecordings();
  for (auto _ : state) {
    BenchSandbox box("soak");
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    StandinProcess standin(bin / "orvana-standin", recordings, box.root / "port");
    if (standin.Port() <= 0) return state.SkipWithError("the stand-in did not start");

    if (const std::string e = box.WriteConfig("http://127.0.0.1:" + std::to_string(standin.Port())); !e.empty()) return state.SkipWithError(e.c_str());

    std::unique_ptr<Platform> os = CreatePlatform();
    SystemClock clock;
    NullUi ui;
    AppContext app(*os, clock, ui);
    if (Main(app, nullptr) != StartupResult::Loaded) return state.SkipWithError("start-up refused");
    if (!StoreTorsoIds(app.cfg.databaseFile, 100001, recordings)) return state.SkipWithError("could not fill the store");
    RecordStore store(app);
    ServiceClient client(app);
    SoakView view(store);
    RequestGate gate;
    RequestCycle cycle(app, store, client, view, gate);
    // The answer's size, taken once and let go before the measured request.
    const double answerKb = static_cast<double>(client.GetTicker(true).size()) / 1024.0;
    ::malloc_trim(0);

    cycle.SetCountdownSeconds(1);
    const long before = StatusKb("VmRSS");
    ResetPeak();
    cycle.Tick();
    cycle.WaitForRequest();
    const long peak = StatusKb("VmHWM");
    if (view.failed) return state.SkipWithError("the request failed");
    state.counters["answer_kb"] = answerKb;
    state.counters["rss_kb_before"] = static_cast<double>(before);
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
    state.counters["peak_over_answer"] = static_cast<double>(peak) / answerKb;
    state.counters["added_peak_over_answer"] = static_cast<double>(peak - before) / answerKb;
  }
}
BENCHMARK(BM_LargeAnswerPeakMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  orvana::bench::RatioReport report;
  report.Figure("resident memory growth from request 2,000 to the end (%)", "BM_SoakAutomaticRequests",
                "rss_growth_from_mark_pct", 2.0);
  report.Figure("peak resident memory / answer size (100,000 recordings)", "BM_LargeAnswerPeakMemory",
                "peak_over_answer", 3.0);
  return report.Main(argc, argv);
}
