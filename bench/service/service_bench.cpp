// Loopback figures of the service client against the stand-in.
// The PDF case reports the growth of the process's peak memory, which stays
// far below the file size because the body goes straight to disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>

#include "app/app_context.h"
#include "app/clock.h"
#include "app/ui_port.h"
#include "service/service_client.h"
#include "standin_server.h"

namespace {

using namespace orvana;

long PeakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct World {
  std::string dir;
  std::unique_ptr<Platform> os = CreatePlatform();
  FixedClock clock{DateTime{2020, 11, 18, 7, 5, 9}};
  NullUi ui;
  AppContext app{*os, clock, ui};
  standin::StandinServer server;

  World() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvana-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    server.Start();
    app.cfg.timeZone = "Europe/Berlin";
    app.cfg.apiKey = standin::kDefaultApiKey;
    app.cfg.userName = standin::kDefaultUser;
    app.cfg.password = standin::kDefaultPassword;
    app.cfg.tickerUrl = server.TickerUrl();
    app.cfg.pdfDownloadUrl = server.DownloadUrl();
    app.cfg.pdfFolder = dir;
    app.cfg.dataFolder = dir;
  }
  ~World() {
    server.Stop();
    std::filesystem::remove_all(dir);
  }
};

void BM_Ticker(benchmark::State& state) {
  World w;
  w.server.AddGenerated({.count = static_cast<int>(state.range(0)), .days = 7});
  ServiceClient client(w.app);
  std::size_t bytes = 0;
  for (auto _ : state) bytes += client.GetTicker(false).size();
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["connections"] = w.server.ConnectionCount();
}
BENCHMARK(BM_Ticker)->Arg(10)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_PdfDownload(benchmark::State& state) {
  World w;
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  w.server.SetPdf("big", "%PDF-1.4\n" + std::string(size, 'P') + "\n%%EOF\n");
  ServiceClient client(w.app);
  const long before = PeakRssKiB();
  for (auto _ : state) benchmark::DoNotOptimize(client.DownloadPdf("big.pdf"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["peak_growth_MiB"] = static_cast<double>(PeakRssKiB() - before) / 1024.0;
}
// The stand-in holds its copy of the PDF already; growth beyond it is the client's.
BENCHMARK(BM_PdfDownload)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
