// Catching up after a long pause: 400 new recordings with 100 KB PDFs from a
// stand-in that waits 50 ms before each PDF answer (a line with a round trip
// and a service that takes its time), exported with four PDFs at once and
// with one at a time (setting pdf_downloads_at_once = 1).
//
// Its floor is the sum of the waits divided by four plus the durable floor of
// the same export on this disk, measured as export_bench measures it: one
// reused connection fetching the PDFs without a wait, each file written
// through a temporary name, synced and renamed, one row committed per
// recording with the store's durability settings.
//
// Run: build-release/bin/catchup_bench   (finds empty.db beside itself, or set
// ORVANA_BIN_DIR). ORVANA_CATCHUP_RECORDINGS and ORVANA_CATCHUP_DELAY_MS
// change the 400 and the 50, ORVANA_CATCHUP_REPETITIONS the 5 repetitions. Prints four at once / one at a time (goal
// <= 0.3) and four at once / the floor (goal <= 1.3), each with the middle
// half of the per-repetition ratios.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "export_app.h"
#include "app/core_api.h"
#include "app/platform/platform.h"
#include "bench_sandbox.h"
#include "export/file_io.h"
#include "formats/json.h"
#include "ratio_report.h"
#include "service/service_client.h"
#include "standin_server.h"
#include "store/record_store.h"
#include "sync/export_pipeline.h"

namespace fs = std::filesystem;
using namespace orvana;

namespace {

constexpr std::size_t kPdfBytes = 100 * 1024;
constexpr std::size_t kIniBytes = 1100;
constexpr std::size_t kLnkBytes = 330;

int FromEnv(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

const int kRecordings = FromEnv("ORVANA_CATCHUP_RECORDINGS", 400);
const int kDelayMs = FromEnv("ORVANA_CATCHUP_DELAY_MS", 50);
const int kRepetitions = FromEnv("ORVANA_CATCHUP_REPETITIONS", 5);

std::string Pdf(const std::string& baseId) {
  // Padded in front of its end marker, which a whole PDF keeps last.
  std::string pdf = standin::MakePdf(baseId);
  if (pdf.size() < kPdfBytes) pdf.insert(pdf.rfind("%%EOF"), kPdfBytes - pdf.size(), '%');
  return pdf;
}

// Two stand-ins with the same PDFs: one that waits before each PDF answer,
// one that does not (for the durable floor).
struct Bed {
  Bed() : box("catchup") {
    if (!slow.Start() || !fast.Start()) std::abort();
    standin::GenerateOptions gen;
    gen.count = kRecordings;
    gen.days = 30;
    const std::vector<std::string> recordings = standin::GenerateRecordings(gen);
    std::string json = "[";
    for (const std::string& r : recordings) {
      json += (json.size() > 1 ? "," : "") + r;
      const std::string id = standin::BaseIdOf(r);
      baseIds.push_back(id);
      slow.SetPdf(id, Pdf(id));
      fast.SetPdf(id, Pdf(id));
    }
    slow.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Slow, .delayMs = kDelayMs});
    list = ParseJson(json + "]").AsCollection();
    const char* bin = std::getenv("ORVANA_BIN_DIR");
    templateDb = fs::path(bin ? bin : os->ProgramFolder()) / "empty.db";
  }
  ~Bed() {
    slow.Stop();
    fast.Stop();
    std::error_code ec;
    fs::remove_all(box.root, ec);
  }

  fs::path Fresh(const std::string& name) {
    const fs::path dir = box.root / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "pdf");
    fs::create_directories(dir / "links");
    fs::create_directories(dir / "data");
    fs::copy_file(templateDb, dir / "data.db");
    return dir;
  }

  BenchSandbox box;
  fs::path templateDb;
  std::unique_ptr<Platform> os = CreatePlatform();
  standin::StandinServer slow, fast;
  std::vector<std::string> baseIds;
  CollectionPtr list;
};

Bed& TheBed() {
  static Bed bed;
  return bed;
}

void CatchUp(benchmark::State& state, const char* atOnce) {
  Bed& bed = TheBed();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = bed.Fresh("pipeline");
    FixedClock clock{DateTime{2020, 11, 18, 7, 5, 9}};
    NullUi ui;
    AppContext app{*bed.os, clock, ui};
    SaveSetting(app, "pdf_downloads_at_once", atOnce);
    bench::ConfigureExport(app, dir, bed.slow.DownloadUrl());
    RecordStore store(app);
    ServiceClient service(app);
    state.ResumeTiming();

    ExportRecordings(app, store, service, bed.list);

    state.PauseTiming();
    const int32_t last = 100001 + kRecordings - 1;
    if (store.FindTorsoId(last) != last) state.SkipWithError("the last recording was not stored");
    state.ResumeTiming();
  }
  state.counters["recordings"] = kRecordings;
}

void BM_CatchUpFourAtOnce(benchmark::State& state) { CatchUp(state, "4"); }
void BM_CatchUpOneAtATime(benchmark::State& state) { CatchUp(state, "1"); }

size_t Collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

void WriteDurably(const std::string& finalPath, const std::string& bytes) {
  std::string error;
  const std::string temp = finalPath + ".~";
  if (!WriteNewFile(temp, bytes, error) || !MoveIntoPlace(temp, finalPath, error)) std::abort();
}

// The durable floor (as in export_bench) plus the waits spread over four
// transfers, reported as the repetition's time.
void BM_CatchUpFloor(benchmark::State& state) {
  Bed& bed = TheBed();
  const std::string ini(kIniBytes, 'i');
  const std::string lnk(kLnkBytes, 'l');
  const double waits = kRecordings * (kDelayMs / 1000.0) / 4;
  for (auto _ : state) {
    const fs::path dir = bed.Fresh("floor");
    const auto started = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir / "data.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO trecords (torsoid, baseid, inifile, lnkfile, pdffile, usrflds) "
                       "VALUES (?, ?, ?, ?, ?, '');",
                       -1, &insert, nullptr);
    CURL* curl = curl_easy_init();
    std::string body;
    const std::string auth = std::string(standin::kDefaultUser) + ":" + standin::kDefaultPassword;
    curl_easy_setopt(curl, CURLOPT_USERPWD, auth.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    for (int i = 0; i < kRecordings; ++i) {
      const std::string& id = bed.baseIds[static_cast<std::size_t>(i)];
      const std::string url = bed.fast.DownloadUrl() + "/" + id + "?timezone=60&app=OrvanaIF&api_key=" +
                              standin::kDefaultApiKey + "&app_version=1.0.2";
      body.clear();
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      if (curl_easy_perform(curl) != CURLE_OK) std::abort();
      const std::string pdfPath = (dir / "pdf" / (id + ".pdf")).string();
      const std::string iniPath = (dir / "links" / (id + ".ini")).string();
      const std::string lnkPath = (dir / "links" / (id + ".lnk")).string();
      WriteDurably(pdfPath, body);
      WriteDurably(iniPath, ini);
      WriteDurably(lnkPath, lnk);
      sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
      sqlite3_bind_int(insert, 1, 100001 + i);
      sqlite3_bind_text(insert, 2, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, iniPath.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, lnkPath.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, pdfPath.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
      sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    }
    curl_easy_cleanup(curl);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    const std::chrono::duration<double> durable = std::chrono::steady_clock::now() - started;
    state.SetIterationTime(durable.count() + waits);
    state.counters["durable_ms"] = durable.count() * 1000;
  }
  state.counters["recordings"] = kRecordings;
}

}  // namespace

BENCHMARK(BM_CatchUpFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions);
BENCHMARK(BM_CatchUpFourAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions);
BENCHMARK(BM_CatchUpOneAtATime)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions);

int main(int argc, char** argv) {
  // The disk's speed drifts on a shared machine: repetitions are mixed, so
  // the paired ones ran at about the same time.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  bool given = false;
  for (int k = 1; k < argc; ++k) given = given || std::string(argv[k]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  if (!given) args.insert(args.begin() + 1, interleave.data());
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  orvana::bench::RatioReport report;
  report.Ratio("catch-up, four at once / one at a time", "BM_CatchUpFourAtOnce", "BM_CatchUpOneAtATime", 0.3);
  report.Ratio("catch-up, four at once / floor (waits / 4 + durable floor)", "BM_CatchUpFourAtOnce",
               "BM_CatchUpFloor", 1.3);
  return report.Main(argc, argv);
}
