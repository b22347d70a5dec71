#pragma once
// Collects the time of every repetition of every benchmark and, after the
// run, prints the ratios a benchmark program is about: the median of the
// paired per-repetition ratios and their middle half (the spread on a noisy
// machine). Counters can be compared the same way.
//
//   RatioReport report;
//   report.Ratio("ParseJson / RapidJSON", "BM_ParseJson", "BM_RapidJsonDomParse", 1.5);
//   return report.Main(argc, argv);
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace orvana::bench {

struct Spread {
  double median = 0, low = 0, high = 0;  // low..high: the middle half
  bool valid = false;
};

inline Spread SpreadOf(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) {
    const double pos = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(pos);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
  };
  s.median = at(0.5);
  s.low = at(0.25);
  s.high = at(0.75);
  s.valid = true;
  return s;
}

class RatioReport : public benchmark::ConsoleReporter {
 public:
  // `what` names a counter to compare; empty: the real time per iteration,
  // "cpu": the CPU time (steadier on a machine others use at the same time).
  void Ratio(std::string label, std::string numerator, std::string denominator, double goal,
             std::string what = {}) {
    ratios_.push_back({std::move(label), std::move(numerator), std::move(denominator), goal, std::move(what)});
  }
  // A single figure (a counter of one benchmark) printed with its spread;
  // a goal of 0 prints it without one.
  void Figure(std::string label, std::string benchmark, std::string counter, double goal, bool atMost = true) {
    figures_.push_back({std::move(label), std::move(benchmark), std::move(counter), goal, atMost});
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      times_[name].push_back(run.GetAdjustedRealTime());
      cpu_[name].push_back(run.GetAdjustedCPUTime());
      for (const auto& [counter, value] : run.counters) counters_[name + "/" + counter].push_back(value);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  int Main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(this);
    benchmark::Shutdown();
    PrintSummary();
    return 0;
  }

  const std::vector<double>* Values(const std::string& benchmark, const std::string& what) const {
    const bool time = what.empty() || what == "cpu";
    const auto& table = what.empty() ? times_ : what == "cpu" ? cpu_ : counters_;
    const auto it = table.find(time ? benchmark : benchmark + "/" + what);
    return it == table.end() ? nullptr : &it->second;
  }

 private:
  struct RatioSpec {
    std::string label, numerator, denominator;
    double goal;
    std::string what;
  };
  struct FigureSpec {
    std::string label, benchmark, counter;
    double goal;
    bool atMost;
  };

  void PrintSummary() const {
    std::printf("\n");
    for (const RatioSpec& r : ratios_) {
      const auto* a = Values(r.numerator, r.what);
      const auto* b = Values(r.denominator, r.what);
      if (!a || !b) continue;
      std::vector<double> paired;
      for (std::size_t k = 0; k < std::min(a->size(), b->size()); ++k) {
        if ((*b)[k] > 0) paired.push_back((*a)[k] / (*b)[k]);
      }
      Print(r.label, SpreadOf(paired), r.goal, true, paired.size());
    }
    for (const FigureSpec& f : figures_) {
      if (const auto* v = Values(f.benchmark, f.counter)) Print(f.label, SpreadOf(*v), f.goal, f.atMost, v->size());
    }
  }

  static void Print(const std::string& label, const Spread& s, double goal, bool atMost, std::size_t n) {
    if (!s.valid) return;
    if (goal <= 0) {
      std::printf("%-58s %8.3f  (middle half %.3f-%.3f, %zu runs)\n", label.c_str(), s.median, s.low, s.high, n);
      return;
    }
    const bool met = atMost ? s.median <= goal : s.median >= goal;
    std::printf("%-58s %8.3f  (middle half %.3f-%.3f, %zu runs)  goal %s %.3f: %s\n", label.c_str(), s.median, s.low,
                s.high, n, atMost ? "<=" : ">=", goal, met ? "met" : "NOT met");
  }

  std::vector<RatioSpec> ratios_;
  std::vector<FigureSpec> figures_;
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, std::vector<double>> cpu_;
  std::map<std::string, std::vector<double>> counters_;
};

}  // namespace orvana::bench
