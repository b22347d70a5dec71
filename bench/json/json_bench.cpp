// ParseJson and ConvertToJson on a ticker answer of 500 recordings (about
// 1 MB), with the same text parsed by nlohmann::json and by RapidJSON (DOM)
// for comparison. Parse and free, each repeated; at the end the program
// prints ParseJson's time over each of the two (goals: at most 1.5 times
// RapidJSON, at most 0.8 times nlohmann::json) with the middle half of the
// per-repetition ratios.
// Memory of each parsed tree is read from malloc's statistics; its
// allocations are counted by the replaced operator new below.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "formats/json.h"
#include "ratio_report.h"
#include "ticker_answer.h"

namespace {

// Allocations are counted only around the one parse that is measured, so
// the timed loops run at full speed.
std::atomic<bool> g_counting{false};
std::atomic<long long> g_allocations{0};

void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
  return p;
}

void Release(void* p) { std::free(p); }

long long HeapInUse() { return static_cast<long long>(mallinfo2().uordblks); }

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

constexpr int kRepetitions = 9;

const std::string& Answer() {
  static const std::string text = orvana::bench::TickerAnswer(500);
  return text;
}

// Heap bytes held (malloc's own overhead included) and allocations made
// while building the tree that `parse` returns. RapidJSON allocates with
// malloc, not operator new, so only its bytes are counted.
template <class Parse>
void CountTree(benchmark::State& state, Parse parse) {
  const long long bytes_before = HeapInUse();
  g_allocations = 0;
  g_counting = true;
  auto tree = parse();
  g_counting = false;
  state.counters["tree_bytes"] = static_cast<double>(HeapInUse() - bytes_before);
  state.counters["tree_allocs"] = static_cast<double>(g_allocations.load());
  benchmark::DoNotOptimize(tree);
}

// The parse alone: each tree is freed with the clock stopped.
template <class Parse>
void ParseOnly(benchmark::State& state, Parse parse) {
  const std::string& text = Answer();
  for (auto _ : state) {
    auto tree = parse(text);
    benchmark::DoNotOptimize(tree);
    state.PauseTiming();
    tree = decltype(tree)();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseOnly_ParseJson(benchmark::State& state) {
  ParseOnly(state, [](const std::string& text) { return orvana::ParseJson(text); });
}
BENCHMARK(BM_ParseOnly_ParseJson)->Unit(benchmark::kMillisecond);

void BM_ParseOnly_Nlohmann(benchmark::State& state) {
  ParseOnly(state, [](const std::string& text) { return nlohmann::json::parse(text); });
}
BENCHMARK(BM_ParseOnly_Nlohmann)->Unit(benchmark::kMillisecond);

void BM_ParseOnly_RapidJsonDom(benchmark::State& state) {
  ParseOnly(state, [](const std::string& text) {
    auto tree = std::make_unique<rapidjson::Document>();
    tree->Parse(text.data(), text.size());
    return tree;
  });
}
BENCHMARK(BM_ParseOnly_RapidJsonDom)->Unit(benchmark::kMillisecond);

// Parse and free, as one answer of the request cycle costs.
void BM_ParseJson(benchmark::State& state) {
  const std::string& text = Answer();
  for (auto _ : state) {
    orvana::JsonValue tree = orvana::ParseJson(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  if (!orvana::ParserErrors().empty()) state.SkipWithError("the answer did not parse cleanly");
  CountTree(state, [&] { return orvana::ParseJson(text); });
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = Answer();
  for (auto _ : state) {
    nlohmann::json tree = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  CountTree(state, [&] { return nlohmann::json::parse(text); });
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_RapidJsonDomParse(benchmark::State& state) {
  const std::string& text = Answer();
  for (auto _ : state) {
    rapidjson::Document tree;
    tree.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  CountTree(state, [&] {
    auto tree = std::make_unique<rapidjson::Document>();
    tree->Parse(text.data(), text.size());
    return tree;
  });
}
BENCHMARK(BM_RapidJsonDomParse)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_ConvertToJson(benchmark::State& state) {
  const orvana::JsonValue tree = orvana::ParseJson(Answer());
  std::size_t written = 0;
  for (auto _ : state) {
    std::string text = orvana::ConvertToJson(tree);
    written = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
  state.counters["text_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_ConvertToJson)->Unit(benchmark::kMillisecond);

void BM_NlohmannDump(benchmark::State& state) {
  const nlohmann::json tree = nlohmann::json::parse(Answer());
  for (auto _ : state) {
    std::string text = tree.dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::printf("ticker answer: %zu bytes\n", Answer().size());
  orvana::bench::RatioReport report;
  report.Ratio("ParseJson / RapidJSON DOM (parse and free, CPU time)", "BM_ParseJson", "BM_RapidJsonDomParse", 1.5,
               "cpu");
  report.Ratio("ParseJson / nlohmann::json (parse and free, CPU time)", "BM_ParseJson", "BM_NlohmannParse", 0.8,
               "cpu");
  report.Ratio("ParseJson / RapidJSON DOM (parse and free, real time)", "BM_ParseJson", "BM_RapidJsonDomParse", 1.5);
  report.Figure("ParseJson allocations per answer", "BM_ParseJson", "tree_allocs", 0);
  return report.Main(argc, argv);
}
