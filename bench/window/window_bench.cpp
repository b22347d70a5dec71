// How long the window goes without answering during a request. A thread
// posts an event every 10 ms to the UI thread; each event, when it finally
// runs, notes how late it is. The request cycle runs an automatic request
// in between, exactly as the window's timer drives it, with the window's
// "let pending events run" being Qt's own event processing:
//
//   BM_ExportLatency:  a 3,000-recording answer (ORVANA_LATENCY_RECORDINGS)
//                      from a stand-in whose ticker and first PDFs trickle;
//   BM_PdfLatency:     three recordings whose PDFs each take two seconds.
//
// Timer ticks are also posted during the request: the request gate must
// turn them all away (ticker_requests stays 1). The goal is a longest delay
// of at most 100 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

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
using Clock = std::chrono::steady_clock;

class Stamp : public QEvent {
 public:
  static QEvent::Type Kind() {
    static const int kind = QEvent::registerEventType();
    return static_cast<QEvent::Type>(kind);
  }
  explicit Stamp(Clock::time_point at, bool tick) : QEvent(Kind()), at(at), tick(tick) {}
  Clock::time_point at;
  bool tick;
};

// Notes the lateness of every stamp; every tenth stamp is also a timer tick.
class Probe : public QObject {
 public:
  explicit Probe(RequestCycle& cycle) : cycle_(cycle) {}
  bool event(QEvent* e) override {
    if (e->type() != Stamp::Kind()) return QObject::event(e);
    auto* s = static_cast<Stamp*>(e);
    longest = std::max(longest, Clock::now() - s->at);
    ++seen;
    if (s->tick) cycle_.Tick();
    return true;
  }
  Clock::duration longest{};
  long seen = 0;

 private:
  RequestCycle& cycle_;
};

class LatencyView : public RequestView {
 public:
  void SetStatus(const std::string&, StatusColour c) override { failed = c == StatusColour::Red; }
  void SetCountdownText(const std::string&) override {}
  void SetRequestCaption(const std::string&) override {}
  void SetPageLabel(const std::string&) override {}
  void ShowRecordsPage(int32_t) override {}
  int32_t ScrollValue() override { return 1; }
  int32_t ScrollMax() override { return 1; }
  DateTime PickedDate() override { return DateTime{2020, 11, 18, 0, 0, 0}; }
  void ShowSettingsValues(const std::string&, const std::string&, ExportMode) override {}
  void SetTimerEnabled(bool) override {}
  void RunOnWindowThread(std::function<void()> fn) override {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
  }
  bool failed = false;
};

class QtUi : public UiPort {
 public:
  void MessageBox(const std::string&, MessageKind) override {}
  void ShellOpen(const std::string&) override {}
};

int Recordings() {
  const char* v = std::getenv("ORVANA_LATENCY_RECORDINGS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 3000;
}

void MeasureLatency(benchmark::State& state, int recordings, const standin::FaultSpec& pdfFault,
                    const standin::FaultSpec& tickerFault) {
  for (auto _ : state) {
    BenchSandbox box("latency");
    standin::StandinServer server;
    standin::GenerateOptions gen;
    gen.count = recordings;
    gen.days = 30;
    server.AddGenerated(gen);
    server.SetFault(standin::Route::Pdf, pdfFault);
    server.SetFault(standin::Route::Ticker, tickerFault);
    server.SetFault(standin::Route::TickerWeek, tickerFault);
    if (!server.Start()) return state.SkipWithError(server.LastError().c_str());

    if (const std::string e = box.WriteConfig(server.BaseUrl()); !e.empty()) return state.SkipWithError(e.c_str());

    std::unique_ptr<Platform> os = CreatePlatform();
    SystemClock clock;
    QtUi ui;
    AppContext app(*os, clock, ui);
    if (Main(app, nullptr) != StartupResult::Loaded) return state.SkipWithError("start-up refused");
    RecordStore store(app);
    ServiceClient client(app);
    LatencyView view;
    RequestGate gate;
    RequestCycle cycle(app, store, client, view, gate);
    Probe probe(cycle);

    std::atomic<bool> running{true};
    std::thread poster([&] {
      for (long k = 0; running; ++k) {
        QCoreApplication::postEvent(&probe, new Stamp(Clock::now(), k % 10 == 9));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    QCoreApplication::processEvents();
    server.ClearRequests();
    cycle.SetCountdownSeconds(1);
    const auto started = Clock::now();
    cycle.Tick();
    // The window thread runs its own loop while the worker exports.
    while (gate.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto took = Clock::now() - started;
    running = false;
    poster.join();

    long tickers = 0, pdfs = 0;
    for (const auto& r : server.Requests()) {
      if (r.path.find("/ticker") != std::string::npos) ++tickers;
      if (r.path.find("/pdf/") != std::string::npos) ++pdfs;
    }
    // Ticks that arrive after the request ended may start the next one; only
    // the request measured counts, so the rest of the queue is dropped.
    QCoreApplication::removePostedEvents(&probe);
    server.Stop();
    using ms = std::chrono::duration<double, std::milli>;
    state.counters["longest_delay_ms"] = ms(probe.longest).count();
    state.counters["request_s"] = ms(took).count() / 1000.0;
    state.counters["events_run"] = static_cast<double>(probe.seen);
    state.counters["ticker_requests"] = static_cast<double>(tickers);
    state.counters["pdf_requests"] = static_cast<double>(pdfs);
    if (view.failed) state.SkipWithError("the request failed");
    else if (tickers != 1) state.SkipWithError("a second request started while the first one ran");
  }
}

void BM_ExportLatency(benchmark::State& state) {
  standin::FaultSpec pdf{.kind = standin::Fault::Slow, .delayMs = 400, .times = 5};
  standin::FaultSpec ticker{.kind = standin::Fault::Slow, .delayMs = 1000, .times = 1};
  MeasureLatency(state, Recordings(), pdf, ticker);
}
BENCHMARK(BM_ExportLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PdfLatency(benchmark::State& state) {
  standin::FaultSpec pdf{.kind = standin::Fault::Slow, .delayMs = 2000};
  MeasureLatency(state, 3, pdf, {});
}
BENCHMARK(BM_PdfLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication qt(argc, argv);
  orvana::bench::RatioReport report;
  report.Figure("longest time without answering, export (ms)", "BM_ExportLatency", "longest_delay_ms", 25);
  report.Figure("longest time without answering, trickling PDF (ms)", "BM_PdfLatency", "longest_delay_ms", 25);
  return report.Main(argc, argv);
}
