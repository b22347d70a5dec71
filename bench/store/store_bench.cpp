// Timings of the record store: look-ups and the records page at 1,000 and at
// 1,000,000 rows, and the rate of storing recordings.
//
// The big tables are filled in one transaction straight through SQLite; only
// the operations under measurement go through the store.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/platform/null_platform.h"
#include "store/record_store.h"

namespace orvana {
namespace {

namespace fs = std::filesystem;

// Filled rows carry torsoids 100001 up to 100000 + rows. Misses begin just past that range, and
// writes begin at 100001 in their own database.
constexpr int32_t kTorsoBase = 100000;

// A temporary folder for the benchmark databases, removed at exit.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "orvana-store-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside pattern's own buffer. Nothing can run without the folder,
    // so a failure aborts.
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    // The error_code overload keeps a failed removal at exit from throwing.
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

Scratch& TheScratch() {
  // A function-local static is built on first use and destroyed at program exit, so every database
  // inside it outlives all benchmarks.
  static Scratch scratch;
  return scratch;
}

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  // Any SQL failure aborts after printing the statement and SQLite's message, if there is one.
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, err ? err : "?");
    std::abort();
  }
}

// Rows shaped like real recordings (ids 1..rows, torsoid kTorsoBase + id).
void FillRows(const fs::path& file, int64_t rows) {
  sqlite3* db = nullptr;
  // The file is opened read-write without create, so it must already exist, as Database's template
  // copy ensures.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
  // Turning off sync and using one transaction keeps a million inserts from committing one by one.
  Exec(db, "PRAGMA synchronous=OFF; BEGIN;");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO trecords (torsoid, type, serial, cycle, name, program, outcome, start, \"end\", "
                     "duration, baseid, process, release, user, timestamp, notes, usrflds, inifile, lnkfile, "
                     "pdffile, ts_request) VALUES (?, 'Thermodesinfektor', '0134', ?, 'RDG 1', 'Vario TD', 'ok', "
                     "'2020-11-18 06:00:00', '2020-11-18 07:00:00', 60, ?, 'ok', 'yes', 'Anna', "
                     "'2020-11-18 07:05:00', NULL, 'Temperatur,134;Charge,A7;', '/link/x.ini', '', "
                     "'/records/Orvana/PDF/x.pdf', '2020-11-18 06:05:09');",
                     -1, &st, nullptr);
  for (int64_t id = 1; id <= rows; ++id) {
    const std::string baseid = "B" + std::to_string(id);
    // Only torsoid, cycle and baseid vary. For example, id 5 gives torsoid 100005, cycle 5 and
    // baseid "B5".
    sqlite3_bind_int64(st, 1, kTorsoBase + id);
    sqlite3_bind_int64(st, 2, id);
    // SQLITE_TRANSIENT makes SQLite copy the text, because baseid is destroyed at the end of each
    // pass.
    sqlite3_bind_text(st, 3, baseid.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Exec(db, "COMMIT;");
  sqlite3_close(db);
}

// One database per size, made once and shared by the benchmarks.
const fs::path& Database(int64_t rows) {
  // Caches one file per row count, so later calls reuse it without refilling. std::map nodes never
  // move, so the returned reference stays valid.
  static std::map<int64_t, fs::path> made;
  auto it = made.find(rows);
  if (it != made.end()) return it->second;
  const fs::path file = TheScratch().dir() / ("rows-" + std::to_string(rows) + ".db");
  // Starts every size from the template database, overwriting any older file of the same name.
  fs::copy_file(ORVANA_TEMPLATE_DB, file, fs::copy_options::overwrite_existing);
  FillRows(file, rows);
  return made.emplace(rows, file).first->second;
}

// The store as the program holds it, pointed at one database file.
struct BenchStore {
  // Members are built in declaration order and the body runs after them, so the store already
  // exists when these paths are set.
  explicit BenchStore(const fs::path& file) {
    app.cfg.dataFolder = TheScratch().dir().string();
    app.cfg.databaseFile = file.string();
  }
  NullPlatform os;
  FixedClock clock{DateTime{2020, 11, 18, 7, 5, 9}};
  NullUi ui;
  AppContext app{os, clock, ui};
  RecordStore store{app};
};

void BM_FindTorsoIdHit(benchmark::State& state) {
  const int64_t rows = state.range(0);
  BenchStore s(Database(rows));
  int64_t k = 0;
  for (auto _ : state) {
    // A stride of 7919 taken modulo rows spreads the look-ups while keeping each one inside the
    // filled range. With 1,000 rows, k = 1 gives 100920. A hit returns the torsoid itself.
    const int32_t torsoid = static_cast<int32_t>(kTorsoBase + 1 + (k++ * 7919) % rows);
    if (s.store.FindTorsoId(torsoid) != torsoid) state.SkipWithError("not found");
  }
}

void BM_FindTorsoIdMiss(benchmark::State& state) {
  const int64_t rows = state.range(0);
  BenchStore s(Database(rows));
  int32_t torsoid = static_cast<int32_t>(kTorsoBase + rows + 1);
  for (auto _ : state) {
    // These ids lie past the last filled torsoid and only grow, so each must return 0.
    if (s.store.FindTorsoId(torsoid++) != 0) state.SkipWithError("found");
  }
}

void BM_GetMaxRecordId(benchmark::State& state) {
  const int64_t rows = state.range(0);
  BenchStore s(Database(rows));
  s.store.OpenReadConnection();
  for (auto _ : state) {
    // Ids run from 1 to rows, so the highest id equals the row count.
    if (s.store.GetMaxRecordId() != rows) state.SkipWithError("wrong id");
  }
  s.store.CloseReadConnection();
}

// The request cycle's pair of look-ups with its own open and close.
void BM_NewestRowRequestTime(benchmark::State& state) {
  BenchStore s(Database(state.range(0)));
  for (auto _ : state) {
    s.store.OpenReadConnection();
    benchmark::DoNotOptimize(s.store.GetTsRequestById(s.store.GetMaxRecordId()));
    s.store.CloseReadConnection();
  }
}

void BM_RecordsPage(benchmark::State& state) {
  const int64_t rows = state.range(0);
  // A choice of 0 gives page 1; otherwise rows / 40 is used, giving 25 for 1,000 rows and 25000
  // for 1,000,000. Every page must hold 20 rows.
  const int32_t page = state.range(1) == 0 ? 1 : static_cast<int32_t>(rows / 40);  // first or middle page
  BenchStore s(Database(rows));
  for (auto _ : state) {
    const RecordsPage p = s.store.QueryRecordsPage(page);
    if (p.rows.size() != 20) state.SkipWithError("short page");
  }
}

void BM_WriteRecordPair(benchmark::State& state) {
  const fs::path file = TheScratch().dir() / "writes.db";
  // The library may call this function several times. A fresh copy each time lets torsoids restart
  // at 100001 without clashing.
  fs::copy_file(ORVANA_TEMPLATE_DB, file, fs::copy_options::overwrite_existing);
  BenchStore s(file);
  s.store.OpenWriteConnection();
  int32_t torsoid = kTorsoBase;
  for (auto _ : state) {
    auto d = Dictionary::Create();
    d->Add("torsoid", Decimal::FromInt(++torsoid));
    d->Add("type", "Thermodesinfektor");
    d->Add("serial", "0134");
    d->Add("cycle", Decimal::FromInt(torsoid));
    d->Add("baseid", "B" + std::to_string(torsoid));
    d->Add("notes", JsonValue::Null());
    d->Add("userfields", Collection::Create());
    d->Add("pdffile", "/records/Orvana/PDF/B.pdf");
    d->Add("inifile", "");
    d->Add("lnkfile", "");
    // An id of 0 means nothing was stored. The JSON write needs the id returned here, so it must
    // come second.
    const int32_t id = s.store.WriteSingleRecord(d);
    if (id == 0) state.SkipWithError("not stored");
    s.store.WriteJsonRecord(d, id);
  }
  // Reports stored pairs per second.
  state.SetItemsProcessed(state.iterations());
  s.store.CloseWriteConnection();
}

BENCHMARK(BM_FindTorsoIdHit)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_FindTorsoIdMiss)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_GetMaxRecordId)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_NewestRowRequestTime)->Arg(1000)->Arg(1000000);
// Each pair is a row count and a page choice: 0 means the first page, 1 means the middle page.
BENCHMARK(BM_RecordsPage)->Args({1000, 0})->Args({1000000, 0})->Args({1000, 1})->Args({1000000, 1});
BENCHMARK(BM_WriteRecordPair)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvana

BENCHMARK_MAIN();
