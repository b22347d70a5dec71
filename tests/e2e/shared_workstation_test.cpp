// Two users signed in at one workstation, each running OrvanaIF with their
// own home, registry and runtime folder, both exporting into the machine's
// one data folder and the same records and link folders. Whenever the
// second session starts, every recording is fetched, written and stored
// once, and the shared log holds no failure.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace orvana::e2e {
namespace {

constexpr int kRecordings = 300;
constexpr const char* kSkipped = "Another session is exporting into this data folder; this request is skipped.";

// A PDF of 150 to 400 kB whose bytes differ from every other one's.
std::string LargePdf(const std::string& baseId, std::size_t index) {
  const std::size_t size = 150000 + (index * 7919) % 250000;
  std::string pdf = "%PDF-1.4\n% " + baseId + "\n";
  uint32_t x = static_cast<uint32_t>(index * 2654435761u + 1);
  while (pdf.size() < size) {
    x = x * 1664525u + 1013904223u;
    pdf += static_cast<char>('!' + (x >> 24) % 90);
    if (pdf.size() % 100 == 0) pdf += '\n';
  }
  return pdf + "\n%%EOF\n";
}

std::map<std::string, std::string> FilesWithBytes(const fs::path& folder, const std::string& extension) {
  std::map<std::string, std::string> out;
  for (const auto& name : FilesIn(folder, extension)) out[name] = test::ReadFile(folder / name);
  return out;
}

struct Figures {
  long pdfFetches = 0;
  long logLines = 0;
  long skipped = 0;
  double seconds = 0;
};

class SharedWorkstation : public ::testing::Test {
 protected:
  SharedWorkstation() : world(WorldOptions{.recordings = kRecordings, .days = 7, .seed = 24, .interval = 1}) {
    std::size_t i = 0;
    for (const auto& r : world.server.Recordings()) {
      const std::string id = standin::BaseIdOf(r);
      ids.push_back(id);
      world.server.SetPdf(id, LargePdf(id, i++));
    }
  }

  void SetUp() override {
    ASSERT_EQ(world.Configure(), "");
    second = world.SecondSessionEnv();
  }

  // Back to a workstation that has exported nothing yet.
  void StartAfresh() {
    for (const fs::path& folder : {world.DataFolder(), world.PdfFolder(), world.LinkFolder()}) {
      std::error_code ec;
      for (const auto& f : fs::directory_iterator(folder, ec)) fs::remove_all(f.path(), ec);
    }
    world.server.ClearRequests();
  }

  long Stored() const { return std::max(0L, CountRows(world.DbFile(), "trecords")); }
  long PdfFetches() const {
    long n = 0;
    for (const auto& r : world.server.Requests()) n += r.path.find("/download/pdf/") != std::string::npos;
    return n;
  }
  bool WaitUntilAllStored() const {
    return WaitFor([&] { return Stored() >= kRecordings; }, 90s, 50ms);
  }
  static void Close(Process& p) {
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0);
  }
  // A session that ends by itself after its nth timed request, between two
  // requests: a close that lands while a ticker request is in flight aborts
  // it and logs that, as it should, so these runs must not close by signal.
  static Env EndingAfterRequests(Env env, int requests) {
    env.push_back({"ORVANA_EXIT_AFTER_REQUESTS", std::to_string(requests)});
    return env;
  }
  static void WaitForItsEnd(Process& p, const std::string& run) { EXPECT_EQ(p.Wait(60s), 0) << run; }

  Figures FiguresSince(std::chrono::steady_clock::time_point start) const {
    Figures f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.pdfFetches = PdfFetches();
    const auto log = LogMessages(world.LogFile());
    f.logLines = static_cast<long>(log.size());
    f.skipped = CountLog(log, kSkipped);
    return f;
  }

  // What must hold after every run, one session or two.
  void ExpectEachRecordingOnceAndNoTrace(const std::string& run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(Stored(), kRecordings);
    EXPECT_EQ(QueryDb(world.DbFile(), "SELECT COUNT(DISTINCT torsoid) AS n FROM trecords").at(0).at("n"),
              std::to_string(kRecordings));
    // Each PDF fetched once, and complete under its name.
    std::map<std::string, int> fetched;
    for (const auto& r : world.server.Requests())
      if (r.path.find("/download/pdf/") != std::string::npos) ++fetched[r.path];
    EXPECT_EQ(fetched.size(), static_cast<std::size_t>(kRecordings));
    for (const auto& [path, n] : fetched) EXPECT_EQ(n, 1) << path;
    for (const auto& id : ids) EXPECT_EQ(test::ReadFile(world.PdfFolder() / (id + ".pdf")), world.server.PdfBytes(id)) << id;
    // Nothing but the final files: no staging file of either session is left.
    EXPECT_EQ(FilesIn(world.PdfFolder()).size(), static_cast<std::size_t>(kRecordings));
    EXPECT_EQ(FilesIn(world.LinkFolder(), ".ini").size(), static_cast<std::size_t>(kRecordings));
    EXPECT_EQ(FilesIn(world.LinkFolder(), ".lnk").size(), static_cast<std::size_t>(kRecordings));
    EXPECT_EQ(FilesIn(world.LinkFolder()).size(), static_cast<std::size_t>(2 * kRecordings));
    std::vector<std::string> failures;
    for (const auto& m : LogMessages(world.LogFile()))
      if (m.find("ailure") != std::string::npos) failures.push_back(m);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failure lines, first: " << failures.front();
  }

  static void Print(const std::string& run, const Figures& f) {
    std::printf("%-44s %3ld PDF fetches, %4ld log lines (%ld skipped requests), %.1f s\n", run.c_str(), f.pdfFetches,
                f.logLines, f.skipped, f.seconds);
  }

  World world;
  Env second;
  std::vector<std::string> ids;
};

// The moment the second session starts, relative to the first one's export.
enum class SecondStarts { First, WhileExporting, AfterAllStored };

TEST_F(SharedWorkstation, EveryRecordingOnceWheneverTheSecondSessionStarts) {
  // One session alone: the INI files every run must match byte for byte.
  StartAfresh();
  auto start = std::chrono::steady_clock::now();
  {
    // Its first request exports everything; the second finds nothing new.
    Process only;
    ASSERT_TRUE(world.StartProgram(only, EndingAfterRequests({}, 2)));
    ASSERT_TRUE(WaitUntilAllStored()) << Stored() << " stored; " << test::ReadFile(world.OutputFile());
    WaitForItsEnd(only, "one session");
  }
  Print("one session", FiguresSince(start));
  ExpectEachRecordingOnceAndNoTrace("one session");
  const auto iniAlone = FilesWithBytes(world.LinkFolder(), ".ini");
  ASSERT_EQ(iniAlone.size(), static_cast<std::size_t>(kRecordings));

  const std::vector<std::pair<SecondStarts, std::string>> runs = {
      {SecondStarts::First, "two sessions, the second started first"},
      {SecondStarts::WhileExporting, "two sessions, the second after 30 PDFs"},
      {SecondStarts::AfterAllStored, "two sessions, the second after the export"},
  };
  for (const auto& [when, run] : runs) {
    StartAfresh();
    start = std::chrono::steady_clock::now();
    // Whichever session holds the lock exports everything in one request;
    // the other's requests meanwhile are skipped. Three requests each leave
    // both an idle request after the export before they end.
    const Env firstEnv = EndingAfterRequests({}, 3), otherEnv = EndingAfterRequests(second, 3);
    Process first, other;
    if (when == SecondStarts::First) {
      ASSERT_TRUE(world.StartProgram(other, otherEnv));
    }
    ASSERT_TRUE(world.StartProgram(first, firstEnv));
    if (when == SecondStarts::WhileExporting) {
      ASSERT_TRUE(WaitFor([&] { return PdfFetches() >= 30; }, 60s, 5ms)) << run;
      ASSERT_TRUE(world.StartProgram(other, otherEnv));
    }
    ASSERT_TRUE(WaitUntilAllStored()) << run << ": " << Stored() << " stored";
    if (when == SecondStarts::AfterAllStored) {
      // Two requests of its own: it finds everything stored and fetches nothing.
      ASSERT_TRUE(world.StartProgram(other, EndingAfterRequests(second, 2)));
    }
    WaitForItsEnd(other, run);
    WaitForItsEnd(first, run);
    Print(run, FiguresSince(start));
    ExpectEachRecordingOnceAndNoTrace(run);
    EXPECT_TRUE(FilesWithBytes(world.LinkFolder(), ".ini") == iniAlone) << run << ": INI files differ";
  }
}

// The session holding the lock is killed in the middle of its export; the
// other one, which skipped its requests meanwhile, takes over at its next
// request, sweeps what the killed one was staging and finishes the export.
TEST_F(SharedWorkstation, AKilledExporterIsTakenOverAtTheOthersNextRequest) {
  StartAfresh();
  world.server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Slow, .delayMs = 10});
  Process first, other;
  ASSERT_TRUE(world.StartProgram(first));
  ASSERT_TRUE(WaitFor([&] { return PdfFetches() >= 20; }, 60s, 5ms));
  ASSERT_TRUE(world.StartProgram(other, second));
  ASSERT_TRUE(WaitFor([&] { return CountLog(LogMessages(world.LogFile()), kSkipped) >= 1; }, 30s, 20ms))
      << "the second session never found the lock held";
  ASSERT_LT(Stored(), kRecordings);
  first.Kill();
  world.server.ClearFaults();

  ASSERT_TRUE(WaitUntilAllStored()) << Stored() << " stored";
  Close(other);
  EXPECT_EQ(QueryDb(world.DbFile(), "SELECT COUNT(DISTINCT torsoid) AS n FROM trecords").at(0).at("n"),
            std::to_string(kRecordings));
  for (const auto& id : ids) EXPECT_EQ(test::ReadFile(world.PdfFolder() / (id + ".pdf")), world.server.PdfBytes(id)) << id;
  // The killed session's part-download and staged link files are gone too.
  EXPECT_EQ(FilesIn(world.PdfFolder()).size(), static_cast<std::size_t>(kRecordings));
  EXPECT_EQ(FilesIn(world.LinkFolder()).size(), static_cast<std::size_t>(2 * kRecordings));
}

}  // namespace
}  // namespace orvana::e2e
