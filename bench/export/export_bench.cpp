// Exports 1,000 new recordings with 50 KB PDFs from the stand-in service on
// loopback (PDF, INI file, shortcut and database rows each), and times the
// floor of that work: one reused libcurl connection fetching the same PDFs,
// the same files written through a temporary name, an fsync and a rename, and
// one row committed per recording with the store's durability settings.
//
// Run: build-*/bin/export_bench   (finds empty.db beside itself, or set
// ORVANA_BIN_DIR). The floor and the pipeline each run nine times, their
// repetitions mixed; at the end the program prints the pipeline's time over
// the floor's (the goal is at most 1.2) with the middle half of the
// per-repetition ratios.
// BM_BareDownload is the network part alone.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "export_app.h"
#include "app/platform/platform.h"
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

constexpr int kRecordings = 1000;
constexpr std::size_t kPdfBytes = 50 * 1024;
constexpr std::size_t kIniBytes = 1100;  // a typical INI file of one recording
constexpr std::size_t kLnkBytes = 330;   // a typical shortcut

std::string Pdf(const std::string& baseId) {
  // Padded in front of its end marker, which a whole PDF keeps last.
  std::string pdf = standin::MakePdf(baseId);
  if (pdf.size() < kPdfBytes) pdf.insert(pdf.rfind("%%EOF"), kPdfBytes - pdf.size(), '%');
  return pdf;
}

// One stand-in, one set of recordings and a scratch root for the whole run.
struct Bed {
  Bed() {
    root = fs::temp_directory_path() / ("orvana-export-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    if (!server.Start()) std::abort();
    standin::GenerateOptions gen;
    gen.count = kRecordings;
    gen.days = 30;
    recordings = standin::GenerateRecordings(gen);
    std::string json = "[";
    for (const std::string& r : recordings) {
      json += (json.size() > 1 ? "," : "") + r;
      const std::string id = standin::BaseIdOf(r);
      baseIds.push_back(id);
      server.SetPdf(id, Pdf(id));
    }
    list = ParseJson(json + "]").AsCollection();
    const char* bin = std::getenv("ORVANA_BIN_DIR");
    templateDb = fs::path(bin ? bin : os->ProgramFolder()) / "empty.db";
  }
  ~Bed() {
    server.Stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Fresh folders and database for one round.
  fs::path Fresh(const std::string& name) {
    const fs::path dir = root / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "pdf");
    fs::create_directories(dir / "links");
    fs::create_directories(dir / "data");
    fs::copy_file(templateDb, dir / "data.db");
    return dir;
  }

  fs::path root;
  fs::path templateDb;
  std::unique_ptr<Platform> os = CreatePlatform();
  standin::StandinServer server;
  std::vector<std::string> recordings;
  std::vector<std::string> baseIds;
  CollectionPtr list;
};

Bed& TheBed() {
  static Bed bed;
  return bed;
}

void BM_ExportPipeline(benchmark::State& state) {
  Bed& bed = TheBed();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = bed.Fresh("pipeline");
    FixedClock clock{DateTime{2020, 11, 18, 7, 5, 9}};
    NullUi ui;
    AppContext app{*bed.os, clock, ui};
    bench::ConfigureExport(app, dir, bed.server.DownloadUrl());
    RecordStore store(app);
    ServiceClient service(app);
    state.ResumeTiming();

    ExportRecordings(app, store, service, bed.list);

    state.PauseTiming();
    if (store.FindTorsoId(100001 + kRecordings - 1) != 100001 + kRecordings - 1) {
      state.SkipWithError("the last recording was not stored");
    }
    state.ResumeTiming();
  }
  state.counters["recordings"] = kRecordings;
}

struct Body {
  std::string bytes;
};

size_t Collect(char* data, size_t size, size_t n, void* user) {
  static_cast<Body*>(user)->bytes.append(data, size * n);
  return size * n;
}

// One easy handle for all requests: the connection stays open.
class Fetcher {
 public:
  Fetcher() : curl_(curl_easy_init()) {
    const std::string auth = std::string(standin::kDefaultUser) + ":" + standin::kDefaultPassword;
    curl_easy_setopt(curl_, CURLOPT_USERPWD, auth.c_str());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
  }
  ~Fetcher() { curl_easy_cleanup(curl_); }
  const std::string& Get(const std::string& url) {
    body_.bytes.clear();
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    if (curl_easy_perform(curl_) != CURLE_OK) body_.bytes.clear();
    return body_.bytes;
  }

 private:
  CURL* curl_;
  Body body_;
};

std::string PdfUrl(const Bed& bed, const std::string& id) {
  return bed.server.DownloadUrl() + "/" + id + "?timezone=60&app=OrvanaIF&api_key=" + standin::kDefaultApiKey +
         "&app_version=1.0.2";
}

// The same durable write the export files get.
void WriteDurably(const std::string& finalPath, const std::string& bytes) {
  std::string error;
  const std::string temp = finalPath + ".~";
  if (!WriteNewFile(temp, bytes, error) || !MoveIntoPlace(temp, finalPath, error)) std::abort();
}

void BM_ExportFloor(benchmark::State& state) {
  Bed& bed = TheBed();
  const std::string ini(kIniBytes, 'i');
  const std::string lnk(kLnkBytes, 'l');
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = bed.Fresh("floor");
    state.ResumeTiming();

    sqlite3* db = nullptr;
    sqlite3_open_v2((dir / "data.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO trecords (torsoid, baseid, inifile, lnkfile, pdffile, usrflds) "
                       "VALUES (?, ?, ?, ?, ?, '');",
                       -1, &insert, nullptr);
    Fetcher fetch;
    for (int i = 0; i < kRecordings; ++i) {
      const std::string& id = bed.baseIds[static_cast<std::size_t>(i)];
      const std::string pdfPath = (dir / "pdf" / (id + ".pdf")).string();
      const std::string iniPath = (dir / "links" / (id + ".ini")).string();
      const std::string lnkPath = (dir / "links" / (id + ".lnk")).string();
      WriteDurably(pdfPath, fetch.Get(PdfUrl(bed, id)));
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
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  state.counters["recordings"] = kRecordings;
}

void BM_BareDownload(benchmark::State& state) {
  Bed& bed = TheBed();
  std::size_t bytes = 0;
  for (auto _ : state) {
    Fetcher fetch;
    for (const std::string& id : bed.baseIds) bytes += fetch.Get(PdfUrl(bed, id)).size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["recordings"] = kRecordings;
}

}  // namespace

BENCHMARK(BM_BareDownload)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ExportFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);
BENCHMARK(BM_ExportPipeline)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);

int main(int argc, char** argv) {
  // Both sides mostly wait for the disk, whose speed drifts over a run on a
  // shared machine: their repetitions are mixed, so the paired ones ran at
  // about the same time, unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  bool given = false;
  for (int k = 1; k < argc; ++k) given = given || std::string(argv[k]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  if (!given) args.insert(args.begin() + 1, interleave.data());
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  orvana::bench::RatioReport report;
  report.Ratio("export pipeline / floor (1,000 recordings)", "BM_ExportPipeline", "BM_ExportFloor", 1.2);
  // The floor's time is mostly waiting for the disk; where others share it,
  // the CPU time each side spends is the steadier of the two comparisons.
  report.Ratio("export pipeline / floor, CPU time (1,000 recordings)", "BM_ExportPipeline", "BM_ExportFloor", 1.2,
               "cpu");
  return report.Main(argc, argv);
}
