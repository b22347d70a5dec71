// Idle resident memory of OrvanaIF after an export, over the floor: a bare
// Qt tray window that has made one HTTPS request with libcurl (tls_floor).
// Both run offscreen against the same HTTPS stand-in; OrvanaIF exports
// ORVANA_IDLE_RECORDINGS recordings (default 1,000) and is measured once its
// last row is stored and a few seconds have passed. The goal, at most 1.35,
// guards against growth: the rest above the floor is code pages and fonts of
// the window's controls, which a bare window never touches.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "e2e_support.h"
#include "ratio_report.h"

namespace {

using namespace orvana;
using namespace orvana::e2e;

long ResidentKbOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

int Recordings() {
  const char* v = std::getenv("ORVANA_IDLE_RECORDINGS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 1000;
}

constexpr auto kSettle = std::chrono::seconds(5);

void BM_IdleMemoryAfterExport(benchmark::State& state) {
  for (auto _ : state) {
    WorldOptions o;
    o.https = true;
    o.recordings = Recordings();
    o.days = 30;
    o.interval = 1;
    World world(o);
    if (const std::string e = world.Configure(); !e.empty()) return state.SkipWithError(e.c_str());

    Process program;
    if (!world.StartProgram(program)) return state.SkipWithError("OrvanaIF did not start");
    const bool done = WaitFor([&] { return CountRows(world.DbFile(), "tjson") >= o.recordings; },
                              std::chrono::minutes(20), std::chrono::milliseconds(500));
    if (!done) return state.SkipWithError("the export did not finish");
    std::this_thread::sleep_for(kSettle);
    const long programKb = ResidentKbOf(program.Pid());
    if (programKb == 0) {
      const std::string out = test::ReadFile(world.OutputFile());
      return state.SkipWithError(("OrvanaIF ended before it could be measured: " +
                                  out.substr(out.size() > 400 ? out.size() - 400 : 0)).c_str());
    }
    program.Signal(SIGTERM);
    program.Wait(std::chrono::seconds(10));

    Process floor;
    const Env env = world.ProgramEnv();
    if (!floor.Start({(BinDir() / "tls_floor").string(), world.server.TickerUrl(), "60"}, env,
                     world.env.Root() / "floor-output.txt"))
      return state.SkipWithError("tls_floor did not start");
    // Qt's own warnings share the output file.
    WaitFor([&] { return test::ReadFile(world.env.Root() / "floor-output.txt").find("status=") != std::string::npos; },
            std::chrono::seconds(60));
    std::this_thread::sleep_for(kSettle);
    const long floorKb = ResidentKbOf(floor.Pid());
    floor.Kill();

    state.counters["program_rss_kb"] = static_cast<double>(programKb);
    state.counters["floor_rss_kb"] = static_cast<double>(floorKb);
    state.counters["ratio"] = floorKb ? static_cast<double>(programKb) / static_cast<double>(floorKb) : 0;
  }
}
BENCHMARK(BM_IdleMemoryAfterExport)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  orvana::bench::RatioReport report;
  report.Figure("idle resident memory after export / bare Qt tray window with TLS", "BM_IdleMemoryAfterExport",
                "ratio", 1.35);
  return report.Main(argc, argv);
}
